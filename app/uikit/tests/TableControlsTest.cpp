#include "uikit/BundleImages.h"
#include "uikit/CustonTableView.h"
#include "uikit/ImageRect.h"
#include "uikit/MyNSTableColumn.h"
#include "uikit/QorNSImageView.h"
#include "uikit/TableRow.h"
#include "uikit/WholeCellTextDelegate.h"
#include "uikit/iTableColumnHeaderCell.h"
#include "uikit/iTableHeaderView.h"
#include "uikit/myTableView2.h"

#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include "testsupport/TempDir.h"

#include "foundation/ResourceLocator.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QHeaderView>
#include <QImage>
#include <QSize>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

using namespace etrade;

namespace {

using platform::ui::test::blankImage;
using platform::ui::test::countColour;

std::unique_ptr<QStandardItemModel> model(int rows, int cols) {
    auto m = std::make_unique<QStandardItemModel>(rows, cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            m->setItem(r, c, new QStandardItem(QStringLiteral("%1").arg(r * 10 + c)));
        }
    }
    return m;
}

struct ClickRecorder : getTableClickDelegate {
    CustonTableView* table = nullptr;
    int calls = 0;
    int selectedRowAtCall = -1;
    QEvent::Type type = QEvent::None;
    void getClick(const QMouseEvent& e) override {
        ++calls;
        type = e.type();
        const auto rows = table->selectionModel()->selectedRows();
        selectedRowAtCall = rows.isEmpty() ? -1 : rows.first().row();
    }
};

TEST(CustonTableViewTest, DelegateGetsThePressOnceAfterTheSelectionChange) {
    platform::ui::test::FakeMainLoop fake;
    CustonTableView table;
    auto m = model(5, 2);
    table.setModel(m.get());
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.resize(300, 200);
    table.show();
    ClickRecorder rec;
    rec.table = &table;
    table.setClickDelegate(&rec);
    const QRect cell = table.visualRect(m->index(2, 0));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(rec.calls, 0);
    fake.advance(std::chrono::milliseconds(CustonTableView::kClickDelayMs - 1));
    EXPECT_EQ(rec.calls, 0);
    fake.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(rec.calls, 1);
    EXPECT_EQ(rec.selectedRowAtCall, 2);
    EXPECT_EQ(rec.type, QEvent::MouseButtonPress);
    fake.advance(std::chrono::seconds(1));
    EXPECT_EQ(rec.calls, 1);
}

TEST(CustonTableViewTest, WithoutDelegateNothingHappens) {
    platform::ui::test::FakeMainLoop fake;
    CustonTableView table;
    auto m = model(2, 1);
    table.setModel(m.get());
    table.show();
    const QPoint cell = table.visualRect(m->index(0, 0)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    fake.advance(std::chrono::seconds(1));

    // A delegate destroyed while its report waits is not called (nor reached once freed).
    auto gone = std::make_unique<ClickRecorder>();
    gone->table = &table;
    table.setClickDelegate(gone.get());
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    gone.reset();
    EXPECT_EQ(table.clickDelegate(), nullptr);
    fake.advance(std::chrono::seconds(1));

    // A table gone before its report is due reports nothing either.
    ClickRecorder rec;
    auto doomed = std::make_unique<CustonTableView>();
    doomed->setModel(m.get());
    doomed->show();
    rec.table = doomed.get();
    doomed->setClickDelegate(&rec);
    QTest::mouseClick(doomed->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    doomed.reset();
    fake.advance(std::chrono::seconds(1));
    EXPECT_EQ(rec.calls, 0);
}

TEST(myTableView2Test, HighlightDependsOnTheStyle) {
    myTableView2 table;
    const QColor grey = QColor::fromRgbF(187 / 255.0f, 187 / 255.0f, 187 / 255.0f);
    ASSERT_TRUE(table.highlightColorForCell().has_value());
    EXPECT_EQ(*table.highlightColorForCell(), grey);
    EXPECT_EQ(table.palette().color(QPalette::Active, QPalette::Highlight), grey);
    table.setSelectionHighlightStyle(myTableView2::HighlightSourceList);
    EXPECT_FALSE(table.highlightColorForCell().has_value());
    EXPECT_NE(table.palette().color(QPalette::Highlight), grey);
    table.setSelectionHighlightStyle(myTableView2::HighlightNone);
    EXPECT_EQ(*table.highlightColorForCell(), grey);
}

TEST(myTableView2Test, SelectedCellIsPaintedGrey) {
    myTableView2 table;
    auto m = model(3, 1);
    table.setModel(m.get());
    table.resize(200, 150);
    table.selectRow(1);
    table.show();
    const QImage shot = table.viewport()->grab().toImage();
    const QRect cell = table.visualRect(m->index(1, 0));
    const QColor grey(187, 187, 187);
    EXPECT_GT(countColour(shot, cell.adjusted(2, 2, -2, -2), grey), cell.width() * cell.height() / 3);
}

// A column the edge cuts shows its text as a column as wide as the part in view would: whole
// when it fits there, elided with its sign when not, never blank and never cut mid-figure.
TEST(WholeCellTextDelegateTest, ACellTheEdgeCutsShowsItsTextWholeOrElided) {
    struct Case {
        Qt::Alignment alignment;
        int visible;  // of the last column's 90 points
    } cases[] = {
        {Qt::AlignRight | Qt::AlignVCenter, 90}, {Qt::AlignRight | Qt::AlignVCenter, 84},
        {Qt::AlignRight | Qt::AlignVCenter, 40}, {Qt::AlignRight | Qt::AlignVCenter, 20},
        {Qt::AlignLeft | Qt::AlignVCenter, 80},  {Qt::AlignLeft | Qt::AlignVCenter, 30},
    };
    // The viewport of a table of three columns, the last `last` wide, cut to `visible` of it.
    auto shoot = [](Qt::Alignment alignment, int last, int visible) {
        myTableView2 table;
        QStandardItemModel m(2, 3);
        for (int col = 0; col < 3; ++col) {
            auto* item = new QStandardItem(QStringLiteral("34.05亿"));
            item->setTextAlignment(alignment);
            item->setForeground(Qt::black);
            m.setItem(0, col, item);
        }
        table.setModel(&m);
        table.setFrameShape(QFrame::NoFrame);
        table.setShowGrid(false);
        table.verticalHeader()->hide();
        table.horizontalHeader()->hide();
        table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QPalette p = table.palette();
        p.setColor(QPalette::Base, Qt::white);
        table.setPalette(p);
        for (int col = 0; col < 3; ++col) table.setColumnWidth(col, col < 2 ? 90 : last);
        table.resize(180 + visible, 60);
        table.show();
        EXPECT_NE(qobject_cast<WholeCellTextDelegate*>(table.itemDelegate()), nullptr);
        EXPECT_EQ(table.viewport()->width(), 180 + visible);
        return table.viewport()->grab().toImage();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alignment << " " << c.visible);
        const QImage cut = shoot(c.alignment, 90, c.visible);
        const QImage fitted = shoot(c.alignment, c.visible, c.visible);
        const QRect first(0, 0, 90, 20), last(180, 0, c.visible, 20);
        EXPECT_GT(platform::ui::test::inkIn(cut, first), 0) << "a whole column shows its text";
        EXPECT_GT(platform::ui::test::inkIn(cut, last), 0) << "a cut column shows its text, not a blank";
        EXPECT_EQ(cut, fitted) << "the cut column reads as one as wide as its part in view";
    }
}

class TableRowTest : public ::testing::Test {
protected:
    QImage draw(const TableRow& row, bool selected) {
        QImage image = blankImage(50, 20);
        QPainter p(&image);
        row.paint(p, QRectF(0, 0, 50, 20), selected);
        return image;
    }
    static int rowCount(const QImage& img, int y, QColor c) { return countColour(img, QRect(0, y, 50, 1), c); }
};

TEST_F(TableRowTest, BackgroundGridAndHeadLine) {
    TableRow row;
    row.setM_backcolor(Qt::black);
    row.setM_gridcolor(Qt::red);
    row.setM_headgridcolor(Qt::green);
    QImage img = draw(row, false);
    EXPECT_EQ(rowCount(img, 19, Qt::red), 50);  // bottom edge
    EXPECT_EQ(rowCount(img, 0, Qt::green), 50);  // first row's top line
    EXPECT_EQ(rowCount(img, 10, Qt::black), 50);
    row.setNrowindex(1);
    img = draw(row, false);
    EXPECT_EQ(rowCount(img, 0, Qt::green), 0);  // only row 0 gets it
    EXPECT_EQ(rowCount(img, 0, Qt::black), 50);
}

TEST_F(TableRowTest, SelectionIsABottomLineOnlyWithAColour) {
    TableRow row;
    row.setM_backcolor(Qt::black);
    QImage unselected = draw(row, false);
    QImage img = draw(row, true);
    EXPECT_EQ(img, unselected);  // no selection colour: no selection at all
    row.setM_selcolor(Qt::lightGray);
    img = draw(row, true);
    EXPECT_EQ(rowCount(img, 19, Qt::lightGray), 50);
    EXPECT_EQ(countColour(img, QRect(0, 0, 50, 19), Qt::lightGray), 0);  // not a fill
}

TEST_F(TableRowTest, NanCoordinatesDrawNoLine) {
    TableRow row;
    row.setM_gridcolor(Qt::red);
    QImage image = blankImage(50, 20);
    {
        QPainter p(&image);
        platform::ui::Canvas canvas(p, 20, true);
        row.drawBackgroundInRect(canvas, QRectF(0, std::numeric_limits<double>::quiet_NaN(), 50, 20));
    }
    EXPECT_EQ(countColour(image, image.rect(), Qt::red), 0);
    {
        QPainter p(&image);
        platform::ui::Canvas canvas(p, 20, true);
        row.drawBackgroundInRect(canvas, QRectF(0, 0, 50, 20));
    }
    EXPECT_EQ(rowCount(image, 19, Qt::red), 50);  // the same row with numbers draws its line
}

TEST(MyNSTableColumnTest, SortMarks) {
    iTableHeaderView header;
    MyNSTableColumn column(QStringLiteral("price"));
    EXPECT_EQ(column.ncoltype(), 0);
    EXPECT_EQ(column.nsorttype(), 0);
    EXPECT_EQ(column.ncolindex(), 0);
    ASSERT_FALSE(column.psortUp().isNull());
    ASSERT_FALSE(column.psortDown().isNull());
    column.attach(&header, 3);
    column.ShowSortInfo(1);
    EXPECT_EQ(header.indicatorImage(3), column.psortDown());
    column.ShowSortInfo(2);  // unknown state: unchanged
    EXPECT_EQ(header.indicatorImage(3), column.psortDown());
    column.ShowSortInfo(-1);
    EXPECT_EQ(header.indicatorImage(3), column.psortUp());
    column.ShowSortInfo(0);
    EXPECT_TRUE(header.indicatorImage(3).isNull());
    EXPECT_TRUE(column.indicatorImage().isNull());
}

TEST(iTableColumnHeaderCellTest, EmptyTitleIsOneBlankAndDraws) {
    iTableColumnHeaderCell cell(QString{});
    EXPECT_EQ(cell.title(), QStringLiteral(" "));
    ASSERT_FALSE(cell.metalBg().isNull());
    ASSERT_FALSE(cell.sortTip().isNull());
    QImage image = blankImage(80, 24);
    QPainter p(&image);
    cell.drawWithFrame(p, QRectF(0, 0, 80, 24));
    p.end();
    const QImage& bg = cell.metalBg();
    EXPECT_EQ(image.pixelColor(40, 23), bg.pixelColor(0, bg.height() - 1));  // bottom line
}

TEST(iTableColumnHeaderCellTest, TitleIsLightAndCentred) {
    iTableColumnHeaderCell cell(QStringLiteral("最新价"));
    iTableColumnHeaderCell copy = cell;  // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
    EXPECT_EQ(copy.attrs(), cell.attrs());  // copies share the attributes
    QImage image = blankImage(100, 24);
    QPainter p(&image);
    cell.drawWithFrame(p, QRectF(0, 0, 100, 24));
    p.end();
    EXPECT_EQ(cell.attrs()->color, QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.7f));
    // Light pixels (the title) lie around the middle of the cell.
    QRect light;
    for (int y = 1; y < 23; ++y) {
        for (int x = 0; x < 88; ++x) {
            if (image.pixelColor(x, y).lightness() > 140) {
                light = light.united(QRect(x, y, 1, 1));
            }
        }
    }
    ASSERT_FALSE(light.isNull());
    EXPECT_NEAR(light.center().x(), 50, 4);
    EXPECT_NEAR(light.center().y(), 12, 4);
}

// A table of one row under an iTableHeaderView.
struct HeaderedTable {
    QStandardItemModel model;
    QTableView table;
    iTableHeaderView* header = new iTableHeaderView(&table);

    explicit HeaderedTable(int columns) : model(1, columns) {
        table.setHorizontalHeader(header);
        table.setModel(&model);
    }
};

TEST(iTableHeaderViewTest, SectionsUseTheirCells) {
    HeaderedTable t(2);
    QTableView& table = t.table;
    iTableHeaderView* header = t.header;
    header->setHeaderCell(0, iTableColumnHeaderCell(QStringLiteral("代码")));
    ASSERT_NE(header->headerCell(0), nullptr);
    EXPECT_EQ(header->headerCell(1), nullptr);
    table.resize(300, 100);
    table.show();
    const QImage shot = header->grab().toImage();
    const QImage bg = header->headerCell(0)->metalBg();
    EXPECT_EQ(shot.pixelColor(5, shot.height() / 2 - 4),
              bg.pixelColor(0, (shot.height() / 2 - 4) * bg.height() / shot.height()));
}

// A sorted column shows its mark at the right of its section, whether a header cell draws the
// section or the header's own style does.
TEST(iTableHeaderViewTest, TheSortMarkShowsOverEverySection) {
    HeaderedTable t(3);
    QTableView& table = t.table;
    iTableHeaderView* header = t.header;
    for (int section = 0; section < 3; ++section) table.setColumnWidth(section, 80);
    header->setHeaderCell(0, iTableColumnHeaderCell(QStringLiteral("代码")));
    header->setHeaderCell(1, iTableColumnHeaderCell(QStringLiteral("总市值")));
    QImage mark(9, 6, QImage::Format_ARGB32_Premultiplied);
    const QColor magenta(255, 0, 255);
    mark.fill(magenta);
    header->setIndicatorImage(1, mark);  // over a header cell
    header->setIndicatorImage(2, mark);  // over the style's own section
    table.resize(300, 100);
    table.show();
    const QImage shot = header->grab().toImage();
    const int h = shot.height();
    EXPECT_EQ(countColour(shot, QRect(0, 0, 80, h), magenta), 0);
    for (int section : {1, 2}) {
        SCOPED_TRACE(section);
        const int right = header->sectionViewportPosition(section) + header->sectionSize(section);
        EXPECT_EQ(countColour(shot, QRect(right - 20, 0, 20, h), magenta), 9 * 6);
    }
}

struct ReleaseCounter : QWidget {
    int releases = 0;
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

TEST(QorNSImageViewTest, OneTargetCallPerRelease) {
    platform::ui::test::FakeMainLoop fake;
    ReleaseCounter parent;
    auto* view = new QorNSImageView(&parent);
    view->setImage(BundleImages::named(QStringLiteral("up_quick")));
    view->resize(20, 20);
    parent.show();
    QObject target;
    int calls = 0;
    view->initWithTarget(&target, [&] { ++calls; });
    EXPECT_FALSE(view->userInteractionEnabled());
    QTest::mouseClick(view, Qt::LeftButton);
    fake.advance(std::chrono::seconds(1));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(parent.releases, 1);  // the base passed it on
    view->setUserInteractionEnabled(true);
    QTest::mouseClick(view, Qt::LeftButton);
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(calls, 0);  // reported on the next turn of the event loop
    platform::ui::test::processEvents();
    EXPECT_EQ(calls, 2);
    view->setTag(7);
    EXPECT_EQ(view->tag(), 7);
    view->setAlpha(0.5f);
    EXPECT_FLOAT_EQ(view->alpha(), 0.5f);
}

TEST(ImageRectTest, FrameFollowsItsHalves) {
    ImageRect r(QRectF(1, 2, 3, 4));
    EXPECT_EQ(r.frame(), QRectF(1, 2, 3, 4));
    r.setOrigin(QPointF(5, 6));
    EXPECT_EQ(r.frame(), QRectF(5, 6, 3, 4));
    r.setSize(QSizeF(7, 8));
    EXPECT_EQ(r.frame(), QRectF(5, 6, 7, 8));
}

TEST(BundleImagesTest, ShippedPicturesLoadAndNamesStayInTheFolder) {
    for (const char* name : {"titleBg.png", "sortDown.png", "up_quick", "down_quick"}) {
        EXPECT_FALSE(BundleImages::named(QString::fromLatin1(name)).isNull()) << name;
    }
    EXPECT_TRUE(BundleImages::named(QStringLiteral("missing")).isNull());
    EXPECT_TRUE(BundleImages::named(QStringLiteral("../resources/up_quick.png")).isNull());
    EXPECT_TRUE(BundleImages::named(QString()).isNull());
    // Asked again, a picture is the one already decoded, not a new copy of the file.
    EXPECT_EQ(BundleImages::named(QStringLiteral("up_quick")).cacheKey(),
              BundleImages::named(QStringLiteral("up_quick.png")).cacheKey());
}

// Pictures are read as their names say, and by their contents where the name is wrong.
TEST(BundleImagesTest, PicturesAreReadByNameOrElseByContents) {
    platform::test::TempDir folder("bundle-images");
    struct Case {
        const char* file;
        const char* format;
        QColor colour;
    };
    const Case cases[] = {{"plain.png", "PNG", QColor(10, 200, 30)},
                          {"bitmap.png", "BMP", QColor(200, 10, 30)},
                          {"upper.PNG", "PNG", QColor(30, 10, 200)}};
    for (const Case& c : cases) {
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(c.colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, c.format)) << c.file;
        folder.write(c.file, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    platform::ResourceLocator::setRoot(folder.path());
    for (const Case& c : cases) {
        const QImage image = BundleImages::named(QString::fromLatin1(c.file));
        ASSERT_FALSE(image.isNull()) << c.file;
        EXPECT_EQ(image.size(), QSize(3, 2)) << c.file;
        EXPECT_EQ(image.pixelColor(1, 1), c.colour) << c.file;
    }
    folder.write("broken.png", "\x89PNG\r\n\x1a\n not a picture");
    EXPECT_TRUE(BundleImages::named(QStringLiteral("broken.png")).isNull());
    platform::ResourceLocator::setRoot({});
}

}  // namespace
