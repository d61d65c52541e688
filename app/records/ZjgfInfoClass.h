#pragma once

#include <array>

namespace etrade {

// Currency index of a funds summary column.
enum ZjgfCurrency { kCurrencyRmb = 0, kCurrencyUsd = 1, kCurrencyHkd = 2 };

// One funds summary: sixteen amounts, each for the three currencies.
struct st_zjgfinfo {
    using Amounts = std::array<double, 3>;

    Amounts ye{};  // balance
    Amounts keyong{};  // available funds
    Amounts kqzj{};  // withdrawable funds
    Amounts ztzj{};  // funds in transit
    Amounts djzj{};  // frozen funds
    Amounts zsz{};  // market value of the holdings
    Amounts fdyk{};  // floating profit and loss
    Amounts zzc{};  // total assets
    Amounts gtzzc{};  // total assets as the funds answer states them
    Amounts jjzzc{};  // total assets in funds
    Amounts jjfdyk{};  // floating profit and loss of funds
    Amounts jjzsz{};  // market value of funds
    Amounts lczzc{};  // total assets in wealth-management products
    Amounts lcfdyk{};  // floating profit and loss of wealth-management products
    Amounts lczsz{};  // market value of wealth-management products
    Amounts lastzsz{};  // market value the last position answer added to zzc

    bool operator==(const st_zjgfinfo&) const = default;
};

// Holder of one funds summary while a funds answer is read; copies in and out by value.
class ZjgfInfoClass {
public:
    const st_zjgfinfo& stzjgf() const { return m_stzjgf; }
    void setStzjgf(const st_zjgfinfo& value) { m_stzjgf = value; }
    st_zjgfinfo& mutableStzjgf() { return m_stzjgf; }

private:
    st_zjgfinfo m_stzjgf;
};

}  // namespace etrade
