// The data hub's fund and wealth-product answers: companies, the client's accounts with
// them and the product codes, into the jjinfos and lcinfos of the client state. The two
// kinds differ in the record they fill, a few field ids and the company filter.
#include "quote/EGetData.h"

#include <algorithm>

namespace etrade {

namespace {

bool succeeded(const ParseRecv* parser) { return parser && parser->bsucflag; }

// The rows the answer holds: a count the peer claims beyond them reads nothing more.
std::int32_t heldRows(const ParseRecv& parser) {
    return std::min<std::int32_t>(parser.nrownum, static_cast<std::int32_t>(parser.sData.size()));
}

// Reads a successful answer into the fund or wealth-product record, when there is one.
template <class Read>
bool fundAnswer(ClientInfo* client, const ParseRecv* parser, bool wealth, Read read) {
    if (!succeeded(parser)) return false;
    JjInfo* info = !client ? nullptr : wealth ? client->lcinfos.get() : client->jjinfos.get();
    if (info) read(*client, *parser, *info, wealth);
    return true;
}

void readFundCompanies(const ClientInfo& client, const ParseRecv& parser, JjInfo& info, bool wealth) {
    info.jjgsinfo.clear();
    const Tradeccf* filter = client.tradeccf.get();
    for (std::int32_t r = 0; r < heldRows(parser); ++r) {
        JjgsInfo company;
        company.jjgsdm = parser.getFieldData(r, 426);
        // Wealth products are the listed companies' products; funds are everything else
        // that the broker does not leave out.
        const bool keep =
            wealth ? filter && filter->Islcgsdm(company.jjgsdm) : !(filter && filter->IsExceptLcgsdm(company.jjgsdm));
        if (!keep) continue;
        company.jjgsmc = parser.getFieldData(r, 401);
        company.jjgsdesc = company.jjgsdm + " " + company.jjgsmc;
        info.jjgsinfo.push_back(std::move(company));
    }
}

void readFundAccounts(const ClientInfo&, const ParseRecv& parser, JjInfo& info, bool wealth) {
    info.jjzhinfo.clear();
    if (parser.nrownum <= 0) return;  // the dictionary keeps the earlier accounts then
    info.jjzhdict.clear();
    for (std::int32_t r = 0; r < heldRows(parser); ++r) {
        const auto field = [&](std::int32_t id) { return parser.getFieldData(r, id); };
        JjZhInfo account;
        account.jjgsdm = field(wealth ? 393 : 426);
        account.jjgsmc = field(wealth ? 394 : 401);
        account.jjzh = field(wealth ? 390 : 417);
        account.khmc = field(122);
        account.zjhm = field(454);
        info.addAccount(account);
    }
}

void readFundProducts(const ClientInfo&, const ParseRecv& parser, JjInfo& info, bool wealth) {
    info.jjsgdminfo.clear();
    info.jjrgdminfo.clear();
    info.jjdminfo.clear();
    info.njjnum = 0;
    info.nksgjjnum = 0;
    info.nkrgjjnum = 0;
    if (parser.nrownum <= 0) return;  // the dictionary keeps the earlier products then
    info.jjdmdict.clear();
    for (std::int32_t r = 0; r < heldRows(parser); ++r) {
        const auto field = [&](std::int32_t id) { return parser.getFieldData(r, id); };
        JjdmInfo product;
        product.jjgsdm = field(wealth ? 393 : 426);
        product.jjdm = field(wealth ? 391 : 402);
        product.jjmc = field(wealth ? 392 : 403);
        product.jjjyzt = field(147);
        product.jjjz = static_cast<float>(EGetData::answerDouble(field(wealth ? 396 : 406)));
        product.grzdsgje = static_cast<float>(EGetData::answerDouble(field(419)));
        product.frzdsgje = static_cast<float>(EGetData::answerDouble(field(420)));
        product.njjjyzt = EGetData::answerNumber(field(wealth ? 395 : 425));
        product.zdcyfe = static_cast<float>(EGetData::answerDouble(field(421)));
        product.zgshfe = EGetData::answerDouble(field(422));
        product.njjbs = EGetData::answerNumber(field(wealth ? 397 : 411));
        info.addProduct(product);
    }
}

}  // namespace

bool EGetData::getJjgsInfo(const ParseRecv* parser) {
    return fundAnswer(clientinfos.get(), parser, false, readFundCompanies);
}

bool EGetData::getLcgsInfo(const ParseRecv* parser) {
    return fundAnswer(clientinfos.get(), parser, true, readFundCompanies);
}

bool EGetData::getJjZhInfo(const ParseRecv* parser) {
    return fundAnswer(clientinfos.get(), parser, false, readFundAccounts);
}

bool EGetData::getLcZhInfo(const ParseRecv* parser) {
    return fundAnswer(clientinfos.get(), parser, true, readFundAccounts);
}

bool EGetData::getJjdmInfo(const ParseRecv* parser) {
    return fundAnswer(clientinfos.get(), parser, false, readFundProducts);
}

bool EGetData::getLcdmInfo(const ParseRecv* parser) {
    return fundAnswer(clientinfos.get(), parser, true, readFundProducts);
}

}  // namespace etrade
