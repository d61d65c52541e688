#pragma once
// The client state and settings of the data hub that views read and set: the client
// records, the trade login's flags, the refresh and lock settings, the network state and
// the status bar's index quotes. Plain fields, kept under the names the rest of the program
// and its archives use; everything runs on the main loop's thread except netStat.

#include "quote/asynclogindelegate.h"
#include "records/DateSave.h"
#include "records/InputSave.h"
#include "records/OwedRequest.h"
#include "records/OwedRequestsKept.h"
#include "records/ParseRecv.h"
#include "records/SinHqInfo.h"

#include "foundation/LivenessToken.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace etrade {

class ClientInfo;

class HubState {
public:
    // The program's version switches assume a current system.
    static constexpr float kSystemVersion = 11.0f;

    asynclogindelegate* myjyasyncdelegate = nullptr;  // the login view; not owned
    // The client state; absent until InitHqInfo or InitClientInfo makes it.
    std::shared_ptr<ClientInfo> clientinfos;
    InputSave inputSave;
    DateSave saveDate;
    ParseRecv parseRecv;
    // Orders, cancels and transfers of unknown outcome whose late answers can no longer come:
    // looked up at the broker as soon as the session can answer (OwedRequest).
    std::vector<OwedRequest> owedRequests;
    // Owed requests whose outcomes a box is telling, by the box: they leave the file only once
    // it is closed, so that a quit or a kill before then tells them at the next login.
    std::map<std::uint64_t, std::vector<OwedRequest>> owedBeingTold;
    // The numbers of the orders and transfers the broker accepted with an answer that came:
    // the lookup of an owed request never takes their rows for it.
    AnsweredNumbers answeredNumbers;
    // Called after a request joined owedRequests (the trading pane keeps it and looks it up);
    // may be empty.
    std::function<void()> owedJoined;
    // The requests out and given up with their late answers still awaited, named: what a
    // way out of trading names besides the owed requests. May be empty (none can be out).
    std::function<std::vector<std::string>()> requestsOut;
    // The owed requests whose late answers came but whose boxes have not been shown yet (the
    // lock, a box open): a way out names them with owedRequests, which they join as their
    // pages go. May be empty (none).
    std::function<std::vector<OwedRequest>()> requestsUntold;
    // Called after what the owed file keeps changed otherwise (an answer's number came, a box
    // of outcomes closed, a page's request went out or was settled: TimedOutRequests::allAhead):
    // the trading pane writes it; may be empty.
    std::function<void()> owedChanged;
    // Watched by a box of owed outcomes, which may close after the pane that opened it went.
    platform::LivenessToken owedAlive;
    // The owed requests a run before this one kept (OwedRequestsKept) have joined owedRequests.
    bool owedKeptRead = false;
    // Why the file of those could not be read this run (it is left as it is, and nothing of
    // this run is written over it); empty when it could.
    std::error_code owedKeptUnreadable;
    // A damaged file of those, met by whichever read it first (the login or the pane): where it
    // is now and whether it was set aside; the pane tells it once, since what it held may be
    // requests whose outcome the trader was never told.
    std::optional<std::filesystem::path> owedKeptDamaged;
    bool owedKeptSetAside = false;
    // Why the last write of the owed file failed (its requests will not be looked up at the
    // next login); empty once one succeeded. The owed requests the trader was told of as not
    // kept since then, as they are written (OwedRequestsKept::encode): a retry that fails again
    // tells only when one not among them joined.
    std::error_code owedNotKept;
    std::set<std::string> owedNotKeptTold;
    // The status bar's eight index quotes in its request order (Shanghai first).
    std::vector<SinHqInfo> codeinfo_data;

    bool tradeLoginFlag = false;
    std::int64_t m_nlastopertime = 0;
    std::int32_t nyybsHT = 0;
    std::int32_t tradeType = 0;
    std::int32_t HZFX = 0;
    // The broker's newer query functions: the paged queries that have two function ids send
    // the newer one while this is set, the older one while it is clear.
    bool m_bpcywflag = true;
    bool bexitsysflag = false;
    std::int16_t bakFunc = 0;
    float refreshTime = 0;
    float sortRefreshTime = 0;
    float njylockspan = 0;
    // The network state that the shell's reachability monitor sets: 0 unreachable, any
    // other value reachable. Until the monitor first reports, it is not yet known, which
    // counts as reachable, so no request fails for a network nobody has looked at yet.
    // Read by the connections' time-out checks.
    static constexpr std::int32_t kNetStatUnknown = -1;
    std::atomic<std::int32_t> netStat{kNetStatUnknown};
    float dataRec = 0;
    float dataRec_3G = 0;

    // Compared by views with the versions of the system the program was first made for.
    float m_fiosversion = kSystemVersion;
    std::string m_strtipinfo;
    // The ordinary account's holder accounts from the collateral-transfer login, one per
    // account with the texts "gddm", "zjzh", "zhlb" and "xw"; emptied at the trade logout.
    std::vector<std::map<std::string, std::string>> gddmDBPHZ;
    // The hash of the trade password in memory; 0 while none is kept.
    std::uint64_t m_jymmhash = 0;
    // A trading password change whose answer never came (TradeRequests::DoubtJymm): the
    // account whose broker may hold the old or the new password. It outlives the session, so
    // that the account's next login says which password to try; a login of it ends the doubt.
    std::string jymmDoubtAccount;
    // The hash of the newest password of the changes in doubt while the session that sent them
    // lasts; 0 otherwise.
    std::uint64_t m_jymmDoubtHash = 0;
    // The password changes in doubt the owed requests' file keeps (PasswordInDoubt): this
    // run's and, once read (readPasswordDoubts), those runs before it left, so that a quit
    // does not forget them. One record per change given up in a row, so that K records of an
    // account and kind mean K + 1 passwords the broker may hold. Never a password.
    std::vector<PasswordInDoubt> passwordsInDoubt;
    // The file's have joined passwordsInDoubt this run.
    bool passwordDoubtsRead = false;
    // The password changes on the wire (the password page's), kept in the same file as they
    // go: a run that ends before their answers leaves them to the next one, where each joins
    // passwordsInDoubt. Never a password.
    std::vector<PasswordChangeOut> passwordChangesOut;
    // Those a run before left on the wire, until the trading pane of their account tells them.
    std::vector<PasswordChangeOut> passwordChangesLeft;
    // By account, hashes of the passwords the broker refused at a login of an account whose
    // trading password is in doubt, this run: as many apart as passwords in doubt mean each
    // was tried. Another account's refusals say nothing of this one's.
    std::map<std::string, std::vector<std::uint64_t>> refusedInDoubt;
    // By account, the hashes of the fund passwords of its change in doubt made this run, the
    // one before the changes first: the password a later request carried tells which the
    // broker holds. Memory only; none for a change a run before left.
    std::map<std::string, std::vector<std::uint64_t>> fundDoubtMarks;

    // Joins the changes in doubt the owed requests' file keeps, once a run (not before the
    // broker's short name is known).
    void readPasswordDoubts();
    // What a read of that file brings besides its requests: where a damaged file went, and the
    // changes in doubt unless a read before this one joined them (the changes a run before left
    // on the wire among them).
    void tookOwedRead(const OwedRequestsKept::Read& read);
    // `changes` changes in a row of `doubt.account`'s password of its kind are in doubt, or
    // none is any longer.
    void doubtPassword(const PasswordInDoubt& doubt, std::size_t changes = 1);
    void settlePassword(const PasswordInDoubt& doubt);
    bool passwordInDoubt(const PasswordInDoubt& doubt) const;
    // How many changes in a row of it are in doubt; 0 for none.
    std::size_t changesInDoubt(const PasswordInDoubt& doubt) const;
    // A fund password change of the session's account was given up: `before` and `fresh` are
    // the hashes of the password it was sent with and of the one it set (0 when not known).
    void doubtFundPassword(std::uint64_t before, std::uint64_t fresh);
    // The broker let a request through that carried the fund password of hash `used` for the
    // session's account (a transfer, a balance query): a change of it in doubt is over, and
    // which password that was tells whether it took. What to tell the trader, `when` naming
    // the occasion ("转账"); empty when none was in doubt.
    std::string fundPasswordWorked(std::uint64_t used, const std::string& when);
    // The hash a password is known by in memory (EGetData::lh_strhash); 0 for none.
    static std::uint64_t passwordMark(std::string_view text);
    // The account a password change in doubt is kept under: as the login named it (the fund
    // account the broker answered may read otherwise), so that its next login finds it.
    std::string doubtAccount() const;

    // Identification texts the shell sets: the internet address, the terminal record of
    // the quote session, and the application's short version, whose change switches the
    // automatic site search on.
    std::string m_strinterip;
    std::string m_strtaapiMacInfo;
    std::string m_strbundleversion = "1.0";
};

}  // namespace etrade
