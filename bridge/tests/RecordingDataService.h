/*
 * Stands in for the core's data services so a test can see what the bridge asked of them and
 * choose what they reply. A test points Log() at its own ServiceLog, then Register or RegisterAll
 * hands entries of the Infos table to the core's data model; each entry carries a Create instance
 * that builds a recorder under a fixed service name. From then on SetOpt, GetOpt and Execute pass
 * through Write, which appends to that one shared log. Set values arrive as C varargs, so the
 * table in SetKinds decides how they are read.
 */
#pragma once
// Data services of the core that the bridge's calls set and read, as recorders: each service
// registered under one of the names below writes every option set on it, with its values,
// into the log a test installs ("CloudSvc:UserID=abc", "SelfStockDS:Execute"), and answers
// the reads from the log's answers. A client value is written as its session's name.

#include "appcore/IAppCore.h"
#include "appcore/IDataModel.h"
#include "appcore/IDataService.h"
#include "appcore/IMBClient.h"
#include "appcore/ISession.h"

#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bridge::test {

// Shared by the recorders of every service, so records keeps the order of calls across services.
// The other fields are replies that a test fills in before the bridge asks for them.
struct ServiceLog {
    std::vector<std::string> records;
    std::string lastSyncTime;
    std::string fileContent;  // what "GetFile" holds
    int batchId = 0;
    float hkRate = 0.0F;

    // Records of one service, without its name.
    std::vector<std::string> Of(std::string_view service) const {
        std::vector<std::string> out;
        // The colon is part of the prefix, so a service whose name merely begins with the wanted
        // one does not match. Of("SelfStockDS") turns "SelfStockDS:Execute" into "Execute".
        const std::string prefix = std::string(service) + ":";
        for (const std::string& record : records) {
            if (record.rfind(prefix, 0) == 0) out.push_back(record.substr(prefix.size()));
        }
        return out;
    }
};

class RecordingDataService : public qor::mobile::IDataService {
public:
    // The log every recorder writes to while a test runs.
    static ServiceLog*& Log() {
        // Null until a test assigns through the returned reference. Recorders write through this
        // raw pointer, so it must be cleared or replaced before the log it points to is destroyed.
        static ServiceLog* log = nullptr;
        return log;
    }

    explicit RecordingDataService(std::string name) : name_(std::move(name)) {}

    int SetOpt(LPCSTR key, ...) override {
        va_list args;
        va_start(args, key);
        std::string record = std::string(key) + "=";
        // Varargs carry no types or count, so the letters from SetKinds must match what the caller
        // passed, in order; a wrong letter is undefined behaviour. With "si", AddSyncTask given
        // "a" and 5 is recorded as "AddSyncTask=a|5".
        const std::string kinds = SetKinds(key);
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (i) record += "|";
            if (kinds[i] == 's') {
                const char* text = va_arg(args, const char*);
                record += text ? text : "<null>";
            } else if (kinds[i] == 'i') {
                record += std::to_string(va_arg(args, int));
            } else {
                auto* client = va_arg(args, qor::mobile::IMBClient*);
                qor::mobile::ISession* session = client ? client->GetSession() : nullptr;
                // Keeps a missing client ("null") apart from a client that has no session
                // ("client").
                record += session ? session->GetSessionName() : (client ? "client" : "null");
            }
        }
        va_end(args);
        Write(record);
        return 0;
    }

    int GetOpt(LPCSTR key, ...) override {
        va_list args;
        va_start(args, key);
        const std::string name = key;
        int result = 0;
        // Without a log the reads still answer, with empty text or zero. Only the option's name is
        // recorded, as "GetBatchID?", and an option not handled below reads no arguments and
        // returns 0.
        ServiceLog* log = Log();
        if (name == "LastSyncTime") {
            char* buffer = va_arg(args, char*);
            const int size = va_arg(args, int);
            // Writes at most size - 1 bytes, padding short text with zeros; the buffer's last byte
            // stays as the caller left it.
            if (log && size > 0) std::strncpy(buffer, log->lastSyncTime.c_str(), static_cast<std::size_t>(size - 1));
        } else if (name == "GetFile") {
            // This argument is not used, but it has to be taken off the list to reach the buffer
            // behind it.
            va_arg(args, const char*);
            char* buffer = va_arg(args, char*);
            const int size = va_arg(args, int);
            const std::string content = log ? log->fileContent : "";
            // The file's bytes, counted by the result; no terminator.
            if (static_cast<int>(content.size()) <= size)
                std::memcpy(buffer, content.data(), content.size());  // NOLINT(bugprone-not-null-terminated-result)
            // The full length is returned even when the buffer was too small and nothing was
            // copied, so the caller must compare it with its size.
            result = static_cast<int>(content.size());
        } else if (name == "GetBatchID") {
            *va_arg(args, int*) = log ? log->batchId : 0;
        } else if (name == "GetHK2RMBRate") {
            *va_arg(args, float*) = log ? log->hkRate : 0.0F;
        }
        va_end(args);
        Write(name + "?");
        return result;
    }

    int GetSeqID() override { return 0; }
    int Execute(INT64, LPCSTR, int) override {
        Write("Execute");
        return 0;
    }

    // Registers recorders under every name below with the core's data model.
    static void RegisterAll(qor::mobile::IAppCore& core) {
        // The entries live in a static vector, so their addresses stay valid after this call
        // returns.
        for (const qor::mobile::DataServiceClassInfo& info : Infos()) core.GetDataModel()->RegisterDataService(&info);
    }
    // Registers the one recorder of that name.
    static void Register(qor::mobile::IAppCore& core, std::string_view name) {
        // A name that matches no entry registers nothing and reports nothing.
        for (const qor::mobile::DataServiceClassInfo& info : Infos()) {
            if (name == info.lpszServiceName) core.GetDataModel()->RegisterDataService(&info);
        }
    }

private:
    // The creator's signature has no parameter for the service name, so the name is bound at
    // compile time, one instance for each service.
    template <const char* Name>
    static qor::mobile::IDataService* Create(qor::mobile::IMBClient*, qor::mobile::IAppCore*) {
        return new RecordingDataService(Name);
    }

    // Named static arrays because a string literal cannot be a template argument for Create.
    static constexpr char kCloud[] = "CloudSvc";
    static constexpr char kStocks[] = "SelfStockDS";
    static constexpr char kBehavior[] = "BehaviorAnalysisSvc";
    static constexpr char kUpgrade[] = "UpgradeService";
    static constexpr char kFiles[] = "FileSecurityMagSvc";
    static constexpr char kConTest[] = "TPConTestSvc";
    static constexpr char kMaintain[] = "HQDataMaintainSvr";
    static constexpr char kRates[] = "ExchangeRateSvc";
    static constexpr char kCache[] = "DataCache";
    static constexpr char kConverter[] = "ProtocolSZSDK2QORSrc";

    static const std::vector<qor::mobile::DataServiceClassInfo>& Infos() {
        static const std::vector<qor::mobile::DataServiceClassInfo> infos = {
            {"RecCloud", kCloud, 0, 0, &Create<kCloud>},
            {"RecStocks", kStocks, 0, 0, &Create<kStocks>},
            {"RecBehavior", kBehavior, 0, 0, &Create<kBehavior>},
            {"RecUpgrade", kUpgrade, 0, 0, &Create<kUpgrade>},
            {"RecFiles", kFiles, 0, 0, &Create<kFiles>},
            {"RecConTest", kConTest, 0, 0, &Create<kConTest>},
            {"RecMaintain", kMaintain, 0, 0, &Create<kMaintain>},
            {"RecRates", kRates, 0, 0, &Create<kRates>},
            {"RecCache", kCache, 0, 0, &Create<kCache>},
            {"RecConverter", kConverter, 0, 0, &Create<kConverter>},
        };
        return infos;
    }

    // The values each option takes: s text, i int, c client.
    static std::string SetKinds(std::string_view key) {
        // One letter for each argument, in call order: "iis" reads two ints, then a text. A new
        // option needs its entry here before its values show up in the log.
        static const std::map<std::string_view, std::string> kinds = {
            {"SetCurClient", "c"},
            {"AnonyClient", "i"},
            {"AutoSyncPriData", "i"},
            {"ConnectExit", "i"},
            {"UserID", "s"},
            {"OID", "s"},
            {"SetDataInfoMB", "s"},
            {"AddSyncTask", "si"},
            {"UpAllData", "ii"},
            {"DownAllData", "iis"},
            {"SetPriInfo", "siis"},
            {"InvalidZOZCacheData", ""},
            {"GroupName", "si"},
            {"FroceUp", "i"},
            {"MergeDown", "i"},
            {"Param", "iss"},
            {"ExpandParam", "ii"},
            {"ClientOperInfo", "ssssssiis"},
            {"ClientLoginInfo", "sss"},
            {"SubscribeStock", "sii"},
            {"SubscribeStockEx", "siis"},
            {"MoreSubscribeStock", "ss"},
            {"UnSubscribeStock", "si"},
            {"SetAnsData", "s"},
            {"SetPushData", "ssi"},
        };
        const auto it = kinds.find(key);
        // An unlisted option looks like one without values: SetOpt reads no arguments and records
        // just "key=".
        return it == kinds.end() ? std::string() : it->second;
    }

    void Write(const std::string& record) {
        // Calls made while no log is installed are dropped.
        if (ServiceLog* log = Log()) log->records.push_back(name_ + ":" + record);
    }

    std::string name_;
};

}  // namespace bridge::test
