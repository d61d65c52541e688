#pragma once
// The owed requests (OwedRequest) kept in the user's data folder while the program is not
// running, so that quitting with outcomes still unknown does not drop them: the next login
// of their account looks them up. The day's answered numbers (AnsweredNumbers) are kept with
// them: what rules a row out must outlive the run as the requests do; and the password
// changes in doubt (PasswordInDoubt), so that the next login says which password to try, with
// those on the wire (PasswordChangeOut), which a run that ends without closing leaves so; and
// the requests written ahead as they go out (OwedRequest::fromUnclosedRun), so that a run
// killed before it could hand them on leaves them to the next login all the same. One
// file holds every account's; it is written whole and atomically, readable by the user alone,
// and a file that does not read back is set aside ("<name>.corrupt"), never trusted in part;
// one that cannot be read (no permission, an I/O error) is left as it is, for the caller to
// say so and not to write over. Also the words the quit confirmation adds for them. Any
// thread; the callers keep one writer per file.

#include "records/OwedRequest.h"

#include "foundation/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace etrade {

class OwedRequestsKept {
public:
    // Requests kept at most; a file that says more is damaged.
    static constexpr std::size_t kMaxKept = 1000;
    // Answered numbers kept at most, the same.
    static constexpr std::size_t kMaxAnswered = 20000;
    // Password changes in doubt kept at most, the same; and password changes on the wire.
    static constexpr std::size_t kMaxDoubts = 100;
    // The bytes a text is written in at most; a longer one is cut at a character and ends in
    // "…". The broker's words of a refusal, kMaxWordsSize. Every file written reads back: it
    // never holds more than kMaxFileSize, the most a file is read to.
    static constexpr std::size_t kMaxTextSize = 256;
    static constexpr std::size_t kMaxWordsSize = 1024;
    static constexpr std::size_t kMaxFileSize = 32u << 20;

    struct Kept {
        std::vector<OwedRequest> owed;
        AnsweredNumbers answered;
        std::vector<PasswordInDoubt> doubts;
        // Written while they were on the wire: read back, from a run that ended before their
        // answers came.
        std::vector<PasswordChangeOut> changesOut;
    };
    struct Read {
        Kept kept;
        // Why an intact file could not be read (it is left as it is); empty otherwise.
        std::error_code unreadable;
        // A damaged file: where it is now, "<name>.corrupt" when it was set aside, the file
        // itself when it could not be moved. What it held may have been owed: the caller says so.
        std::optional<std::filesystem::path> damaged;
        bool setAside = false;
    };

    // Where the broker `shortName`'s owed requests are kept; empty for no short name.
    static std::filesystem::path pathFor(const std::string& shortName);
    // Writes `owed`, `answered` and `doubts` to `path` (removes the file when there is none of
    // them); false when it could not, the file left as it was.
    static bool save(const std::filesystem::path& path, const std::vector<OwedRequest>& owed,
                     const AnsweredNumbers& answered = {}, const std::vector<PasswordInDoubt>& doubts = {});
    // The same, with the password changes on the wire `changesOut`, and why it could not in
    // `error` (empty for an empty path).
    static bool save(const std::filesystem::path& path, const std::vector<OwedRequest>& owed,
                     const AnsweredNumbers& answered, const std::vector<PasswordInDoubt>& doubts,
                     const std::vector<PasswordChangeOut>& changesOut, std::error_code& error);
    // What `path` holds: none when it is missing, or damaged (then set aside, and `damaged`
    // says where), or cannot be read (then left, and `unreadable` says why).
    static Read read(const std::filesystem::path& path);
    // The owed requests alone of the same.
    static std::vector<OwedRequest> load(const std::filesystem::path& path);
    // The same from the file's bytes; nothing when they do not read as a whole. A file of the
    // version before answered numbers were kept reads with none, and with its send times not
    // known (they were by another clock); one of a version before requests were written ahead
    // with none of those. The requests written ahead come after the others, marked so.
    // Texts read as written (one cut on writing keeps its mark).
    static std::optional<Kept> decodeKept(std::span<const std::uint8_t> bytes);
    static std::optional<std::vector<OwedRequest>> decode(std::span<const std::uint8_t> bytes);
    // Those of `owed` marked fromUnclosedRun are written as written ahead.
    static platform::Bytes encode(const std::vector<OwedRequest>& owed, const AnsweredNumbers& answered = {},
                                  const std::vector<PasswordInDoubt>& doubts = {},
                                  const std::vector<PasswordChangeOut>& changesOut = {});

    // How a box names `owed`, as the lookup's box does.
    static std::string named(const OwedRequest& owed);
    // The confirmation of leaving trading, naming the requests of `account` still owed (those
    // answered but not shown, those a lookup told unseen, and those refused late, apart: their
    // outcome is known), those still out (`out`, as named already: sent, or given up with their
    // late answers still awaited), whose answers leaving stops waiting for and which the next
    // login looks up, and its password changes in doubt (`doubts`, one record per change given
    // up in a row or on the wire), with the password to try first; one named in `out` is said
    // to be out.
    // `untold` are requests whose answers came and wait for their boxes (the unlock): named as
    // answered, or refused, never as unknown.
    static std::string quitQuestion(const std::vector<OwedRequest>& owed, const std::string& account,
                                    const std::vector<std::string>& out = {},
                                    const std::vector<PasswordInDoubt>& doubts = {},
                                    const std::vector<OwedRequest>& untold = {});
    // Whether `owed` was accepted by an answer never shown (OwedRequest::answeredUnseen; in a
    // file of a build before, one that gave its number, or took its row without one): the
    // next login tells what that answer said.
    static bool answeredUnshown(const OwedRequest& owed);
    // Whether a lookup told `owed`'s row (OwedRequest::toldByLookup) in a box never shown: the
    // next login tells it again, as found before.
    static bool toldUnshown(const OwedRequest& owed);
    // How the quit question and the next login name a password change in doubt of `kind`.
    static std::string doubtNamed(PasswordInDoubt::Kind kind);
    // Whether `name`, as a request out is named, is a password change ("修改交易密码"): the
    // others out are the owed kinds, handed on once leaving stops waiting for them.
    static bool namesPasswordChange(const std::string& name);
    // The passwords of `kind` the broker may hold once `changes` changes in a row were given
    // up: "原交易密码和新交易密码" for one, else how many and whence.
    static std::string doubtCandidates(PasswordInDoubt::Kind kind, std::size_t changes);
    // In which order to try them: the newest first, back to the one before every change.
    static std::string doubtTryOrder(PasswordInDoubt::Kind kind, std::size_t changes);
};

}  // namespace etrade
