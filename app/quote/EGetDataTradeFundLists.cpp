// The data hub's fund and wealth-product answers: companies, the client's accounts with
// them and the product codes, into the jjinfos and lcinfos of the client state. The two
// kinds differ in the record they fill, a few field ids and the company filter.
#include "quote/EGetData.h"

namespace etrade {

namespace {

bool succeeded(const ParseRecv* parser) { return parser && parser->bsucflag; }

JjInfo* infoOf(ClientInfo* client, bool wealth) {
    if (!client) return nullptr;
    return wealth ? client->lcinfos.get() : client->jjinfos.get();
}

}  // namespace

void EGetData::readFundCompanies(const ParseRecv& parser, JjInfo& info, bool wealth) {
    info.jjgsinfo.clear();
    const Tradeccf* filter = clientinfos ? clientinfos->tradeccf.get() : nullptr;
    for (std::int32_t r = 0; r < parser.nrownum; ++r) {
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

void EGetData::readFundAccounts(const ParseRecv& parser, JjInfo& info, bool wealth) {
    info.jjzhinfo.clear();
    if (parser.nrownum <= 0) return;  // the dictionary keeps the earlier accounts then
    info.jjzhdict.clear();
    for (std::int32_t r = 0; r < parser.nrownum; ++r) {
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

void EGetData::readFundProducts(const ParseRecv& parser, JjInfo& info, bool wealth) {
    info.jjsgdminfo.clear();
    info.jjrgdminfo.clear();
    info.jjdminfo.clear();
    info.njjnum = 0;
    info.nksgjjnum = 0;
    info.nkrgjjnum = 0;
    if (parser.nrownum <= 0) return;  // the dictionary keeps the earlier products then
    info.jjdmdict.clear();
    for (std::int32_t r = 0; r < parser.nrownum; ++r) {
        const auto field = [&](std::int32_t id) { return parser.getFieldData(r, id); };
        JjdmInfo product;
        product.jjgsdm = field(wealth ? 393 : 426);
        product.jjdm = field(wealth ? 391 : 402);
        product.jjmc = field(wealth ? 392 : 403);
        product.jjjyzt = field(147);
        product.jjjz = static_cast<float>(answerDouble(field(wealth ? 396 : 406)));
        product.grzdsgje = static_cast<float>(answerDouble(field(419)));
        product.frzdsgje = static_cast<float>(answerDouble(field(420)));
        product.njjjyzt = answerNumber(field(wealth ? 395 : 425));
        product.zdcyfe = static_cast<float>(answerDouble(field(421)));
        product.zgshfe = answerDouble(field(422));
        product.njjbs = answerNumber(field(wealth ? 397 : 411));
        info.addProduct(product);
    }
}

bool EGetData::getJjgsInfo(const ParseRecv* parser) {
    if (!succeeded(parser)) return false;
    if (JjInfo* info = infoOf(clientinfos.get(), false)) readFundCompanies(*parser, *info, false);
    return true;
}

bool EGetData::getLcgsInfo(const ParseRecv* parser) {
    if (!succeeded(parser)) return false;
    if (JjInfo* info = infoOf(clientinfos.get(), true)) readFundCompanies(*parser, *info, true);
    return true;
}

bool EGetData::getJjZhInfo(const ParseRecv* parser) {
    if (!succeeded(parser)) return false;
    if (JjInfo* info = infoOf(clientinfos.get(), false)) readFundAccounts(*parser, *info, false);
    return true;
}

bool EGetData::getLcZhInfo(const ParseRecv* parser) {
    if (!succeeded(parser)) return false;
    if (JjInfo* info = infoOf(clientinfos.get(), true)) readFundAccounts(*parser, *info, true);
    return true;
}

bool EGetData::getJjdmInfo(const ParseRecv* parser) {
    if (!succeeded(parser)) return false;
    if (JjInfo* info = infoOf(clientinfos.get(), false)) readFundProducts(*parser, *info, false);
    return true;
}

bool EGetData::getLcdmInfo(const ParseRecv* parser) {
    if (!succeeded(parser)) return false;
    if (JjInfo* info = infoOf(clientinfos.get(), true)) readFundProducts(*parser, *info, true);
    return true;
}

}  // namespace etrade
