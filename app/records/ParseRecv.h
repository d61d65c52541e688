#pragma once

#include "records/RecvField.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace etrade {

// One parsed trade answer table, as data. The trade channel fills it from an answer (or
// builds a failed one for its own refusals and time-outs); the receiver registry hands it
// to receivers without reading it. Decoding an answer packet into it is the trade channel's
// (trade/ParseRecvParser.h); the lookups below only read what is stored.
struct ParseRecv {
    bool bsucflag = false;  // the answer succeeded
    bool btipflag = true;  // a failure whose text is for the customer
    // A connection failure (time-out, lost link) of a request that had been written: the
    // server may have acted on it, so its outcome is unknown rather than failed.
    bool bsentflag = false;
    // Which written request of the connection a time-out (bsentflag) or a late answer is
    // of: the same number on both, so that the asker can tell what the late answer answers
    // when several requests of one key were given up. 0 for every other record.
    std::uint64_t requestSerial = 0;
    std::uint64_t sessionID = 0;
    std::string psErrorSign;  // "T", "R", "F", "S" or the server's sign
    std::string psErrorNum;  // "-100" time-out, "-101" ... "-104", "423" or the server's
    std::string psErrorData;  // error text
    std::int16_t nrownum = 0;  // data rows in this answer
    std::int16_t ncolnum = 0;  // column headings read, dropped ones included
    std::int16_t nvisiblecolnum = 0;  // kept for the record layout; nothing sets it
    std::int32_t ntotalnum = 0;  // rows the server reports in all
    std::int32_t nJls = 0;  // record count of an older answer form; stays 0
    std::int32_t rawlen = 0;  // "Raw-Length" of the answer
    std::int32_t compresslen = 0;  // "Compress-Length" of the answer
    std::int8_t bencrypted = 0;  // enciphered flag of the answer head
    std::int8_t bcompressed = 0;  // compressed flag of the answer head
    std::int32_t m_nqsid = 0;  // broker id, set before summary rows are built
    std::int32_t nreqindex = 0;  // request index of the answer
    std::string strpos;  // where a paged query continues
    std::vector<RecvField> sFieldColstr;  // columns in column order
    // The same descriptors keyed by the field id printed in decimal; of two columns with
    // one id the later wins.
    std::unordered_map<std::string, RecvField> coldict;
    std::vector<std::vector<std::string>> sData;  // rows of cell texts

    // The cell of field `fieldId` in data row `row`; empty when the row, the column or the
    // cell is missing.
    std::string getFieldData(std::int32_t row, std::int32_t fieldId) const;
    // The column's position among the shown columns (0 for a hidden one); -1 when missing.
    std::int32_t getQorIdIndex(std::int32_t fieldId) const;
    // As getQorIdIndex, but -1 for a hidden column too.
    std::int32_t getQorIdIndex2(std::int32_t fieldId) const;
    // A failure made by the connection itself (time-out, refusal, lost session) rather than
    // an answer of the server.
    bool IsTimeOut() const;
    // Only the "T" "-100" time-out.
    bool IsTimeOut2() const;
    // A connection failure of a request that had gone out (bsentflag): not known to have
    // failed; its answer may still come late.
    bool IsOutcomeUnknown() const { return !bsucflag && bsentflag; }
    // A refusal of the connection itself ("R"): the request was never written.
    bool IsRefusal() const { return !bsucflag && psErrorSign == "R" && IsTimeOut(); }
    // The server's refusal of a function it does not offer (its text says it supports no such
    // function): asking again gets the same refusal.
    bool IsNotOffered() const;
    // Marks the record as an answer that could not be decoded ("S" "-104").
    void generror();
    // Sets the failure fields in one step.
    void setFailure(std::string_view sign, std::string_view number, std::string_view text);

private:
    const RecvField* column(std::int32_t fieldId) const;
};

}  // namespace etrade
