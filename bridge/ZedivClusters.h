#pragma once
// The clusters and hosts of the engine configuration text as the bridge's lookups read them:
// every "Cluster" element of the document (in document order) with its "ID", and its "Host"
// children with "ID", "Addr", "AddrIPV6", "UseIPV6", "Port" and "Name". Absent attributes
// read as "", integers as their leading decimal digits.

#include "bridge/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bridge {

class ZedivClusters {
public:
    struct Host {
        std::string id, addr, addrIPv6, useIPv6, port, name;
    };
    struct Cluster {
        std::int32_t id = 0;
        std::vector<Host> hosts;
    };

    // Nothing for an empty text or one that does not parse. The declared "gb2312" is read as
    // UTF-8: the text is already Unicode.
    static std::unique_ptr<ZedivClusters> Parse(const std::string& configText);

    const std::vector<Cluster>& clusters() const { return clusters_; }

    // The host record of the connection: the first host of a cluster with the id whose id
    // matches and whose address (the IPv6 one when "UseIPV6" is "YES" or "1"), port, name and
    // id are all present.
    std::optional<ValueMap> ConnectedHost(std::int32_t clusterId, std::int32_t hostId) const;
    // The ids of every cluster.
    Value::Array ClusterIds() const;
    // The hosts with address, port and name of the first cluster with the id; nothing when no
    // cluster has it.
    std::optional<Value::Array> HostsOf(std::int32_t clusterId) const;

private:
    std::vector<Cluster> clusters_;
};

}  // namespace bridge
