#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <cstdint>
#include <string>

namespace etrade {

// What the five-level table shows, answered by the order-entry page.
class WtFiveLevelSource {
public:
    virtual ~WtFiveLevelSource() = default;
    virtual int numberOfRows() const = 0;
    // Column 0 "name", 1 "price", 2 "vol".
    virtual std::string cellText(int row, int column) const = 0;
    virtual QColor cellColour(int row, int column) const = 0;
};

// The order-entry page's five-level table over the page's rows; nothing is copied.
class WtFiveLevelModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // One level: its title and the price and volume texts of the answer.
    struct Row {
        std::string name;
        std::string price;
        std::string vol;
        bool operator==(const Row&) const = default;
    };
    explicit WtFiveLevelModel(const WtFiveLevelSource& source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // After the rows changed.
    void reload();

private:
    const WtFiveLevelSource& source_;
};

}  // namespace etrade
