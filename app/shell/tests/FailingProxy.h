#pragma once
// A proxy setting that fails in one of the two ways a proxy can at login: nothing listens at its
// address, or the proxy there asks for credentials and refuses the ones given (407).

#include "records/HttpProxyInfo.h"

#include "testsupport/ClosedPort.h"
#include "proxyserver/ProxyServer.h"

#include <memory>
#include <string>

namespace shell_test {

struct FailingProxy {
    ProxyServer proxy{asking()};
    platform::test::ClosedPort closed;

    // The setting: at the closed port when `stopped`, else at the asking proxy with a wrong password.
    std::shared_ptr<etrade::HttpProxyInfo> info(bool stopped) const {
        auto setting = std::make_shared<etrade::HttpProxyInfo>();
        setting->beUsedFlag = true;
        setting->httpProxyAddress = "127.0.0.1";
        setting->httpProxyPort = std::to_string(stopped ? closed.port() : proxy.port());
        setting->httpProxyUsername = "trader";
        setting->httpProxyPassword = platform::Secret<std::string>(std::string("guess"));
        return setting;
    }

private:
    static ProxyServer::Options asking() {
        ProxyServer::Options options;
        options.user = "trader";
        options.password = "s3cret";
        return options;
    }
};

}  // namespace shell_test
