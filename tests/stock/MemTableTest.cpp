/*
 * Tests MemTable through StockTables' memVoradive ("branch") and memEstoque: walking rows, handing
 * rows over with takeRows, and finding a row with locate and its index. Further tests cover how
 * the next operation ends a pending append, deleting rows, and telling listeners while controls
 * are enabled. The fixture opens only branch; memEstoque stays closed unless a test opens it.
 * addBranchRow writes the code as text, the way a user would type it, and posts one full row.
 */
#include "SeparatorsGuard.h"

#include <stock/StockTables.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace stock {
namespace {

class MemTableTest : public ::testing::Test {
protected:
    void SetUp() override { branch.open(); }

    void addBranchRow(std::int32_t code, std::int32_t stock)
    {
        branch.append();
        t.memVoradivecodprod.setAsString(std::to_string(code));
        t.memVoradiveestoque.setAsInteger(stock);
        branch.post();
    }
    // The estoque value of every row, in table order, walked with First/Next/Eof.
    std::vector<std::int32_t> walk()
    {
        std::vector<std::int32_t> out;
        for (branch.first(); !branch.eof(); branch.next())
            out.push_back(t.memVoradiveestoque.asInteger());
        return out;
    }

    StockTables t;
    MemTable& branch = t.memVoradive;
};

// takeRows replaces branch's one row with staging's two and tells the listener once. It leaves row
// 0 current and drops code 1 from what locate can find. staging stays open but empty, and its
// codes are no longer found either.
TEST_F(MemTableTest, TakeRowsMovesAFinishedTableInWhole)
{
    struct Listener : TableListener {
        int changes = 0;
        void tableChanged() override { ++changes; }
    } listener;
    addBranchRow(1, 1);
    StockTables staging;
    staging.memVoradive.open();
    for (int code : {7, 8}) {
        staging.memVoradive.append();
        staging.memVoradivecodprod.setAsInteger(code);
        staging.memVoradiveestoque.setAsInteger(code * 10);
        staging.memVoradive.post();
    }
    branch.addListener(&listener);
    branch.takeRows(staging.memVoradive);
    branch.removeListener(&listener);

    EXPECT_EQ(listener.changes, 1);
    EXPECT_EQ(branch.currentRow(), 0);
    EXPECT_EQ(walk(), (std::vector<std::int32_t>{70, 80}));
    EXPECT_TRUE(branch.locate("codprod", "8"));
    EXPECT_FALSE(branch.locate("codprod", "1"));
    EXPECT_TRUE(staging.memVoradive.active());
    EXPECT_EQ(staging.memVoradive.recordCount(), 0);
    EXPECT_FALSE(staging.memVoradive.locate("codprod", "7"));
    // t.memEstoque is never opened here and belongs to another table than staging's rows, and the
    // call throws std::logic_error.
    EXPECT_THROW(t.memEstoque.takeRows(staging.memVoradive), std::logic_error);
}

#ifdef __GLIBC__
// The rows a table lets go in takeRows take their memory with them: kept, the refresh's
// off-screen table would hold a second result until the next refresh.
TEST(MemTableMemory, TakeRowsLetsTheOldRowsMemoryGo)
{
    // kRows times 60 characters is 1,200,000 bytes of description text per table. uordblks is
    // glibc's count of bytes malloc has handed out and not had back.
    constexpr int kRows = 20000;
    const auto fill = [](StockTables& tables) {
        tables.memEstoque.open();
        for (int row = 0; row < kRows; ++row) {
            tables.memEstoque.append();
            tables.memEstoquecodprod.setAsInteger(row);
            tables.memEstoquedescricao.setAsString(std::string(60, 'x'));
            tables.memEstoque.post();
        }
    };
    // Both tables are filled before the first measure, so shown's old rows and next's rows are
    // both counted in before.
    StockTables shown, next;
    fill(shown);
    fill(next);
    const std::size_t before = mallinfo2().uordblks; // bytes the allocator has handed out
    shown.memEstoque.takeRows(next.memEstoque);
    EXPECT_EQ(shown.memEstoque.recordCount(), kRows);
    // At least the old descriptions' text is given back.
    EXPECT_LT(mallinfo2().uordblks, before - kRows * 60);
}
#endif

TEST_F(MemTableTest, LocateFindsTheFirstAppendedRowWithTheCode)
{
    // Codes 10, 20, 10, 30 hold estoque 1 to 4, so the two 10s can be told apart by estoque.
    addBranchRow(10, 1);
    addBranchRow(20, 2);
    addBranchRow(10, 3);
    addBranchRow(30, 4);

    struct Case {
        const char* key;
        bool found;
        int currentAfter;
        const char* estoque;
    };
    // Each case starts where the one before it ended: after the appends, the last row.
    const Case cases[] = {
        {"99", false, 3, "4"},  {"10", true, 0, "1"},  {"30", true, 3, "4"},
        {"-10", false, 3, "4"}, {" 20", true, 1, "2"}, {"+10", true, 0, "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(branch.locate("codprod", c.key), c.found) << c.key;
        EXPECT_EQ(branch.currentRow(), c.currentAfter) << c.key;
        EXPECT_EQ(t.memVoradiveestoque.asString(), c.estoque) << c.key;
    }
}

TEST_F(MemTableTest, LocateKeyThatDoesNotConvertFailsAndKeepsTheRow)
{
    addBranchRow(10, 1);
    addBranchRow(20, 2);
    branch.first();
    // Each key fails to convert to an integer, the empty one included, though writing "" to a
    // number field makes it null. The message never repeats the key, and row 0 stays current.
    for (const char* key : {"", "abc", "12a", "1,5", "2147483648"}) {
        try {
            branch.locate("codprod", key);
            ADD_FAILURE() << "accepted '" << key << "'";
        } catch (const FieldError& e) {
            EXPECT_STREQ(e.what(), "Invalid value for field 'codprod'");
        }
        EXPECT_EQ(branch.currentRow(), 0);
    }
    EXPECT_THROW(branch.locate("nada", "1"), FieldError);
}

TEST_F(MemTableTest, LocateAgreesWithAScanOverManyRows)
{
    std::vector<std::int32_t> codes;
    // The fixed seed gives the same codes every run. (seed >> 16) % 700 - 350 lies in [-350, 349],
    // so many codes repeat. Every 500th row (i = 0, 500, ..., 2500) gets INT32_MIN + i, outside
    // the key sweep below.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto code = static_cast<std::int32_t>((seed >> 16) % 700) - 350;
        codes.push_back(i % 500 == 0 ? std::numeric_limits<std::int32_t>::min() + i : code);
    }
    for (std::size_t i = 0; i < codes.size(); ++i)
        addBranchRow(codes[i], static_cast<std::int32_t>(i));
    auto check = [&](const char* when) {
        // The sweep runs past both ends of the small codes, so misses are tested too. std::find
        // gives the first position of a code, which is the row locate must land on.
        for (std::int32_t key = -360; key < 360; ++key) {
            const auto it = std::find(codes.begin(), codes.end(), key);
            const bool expected = it != codes.end();
            ASSERT_EQ(branch.locate("codprod", std::to_string(key)), expected) << when << key;
            if (expected) {
                ASSERT_EQ(branch.currentRow(), it - codes.begin()) << when << key;
            }
        }
        for (const std::int32_t key : codes) {
            ASSERT_TRUE(branch.locate("codprod", std::to_string(key))) << when << key;
            ASSERT_EQ(t.memVoradivecodprod.asInteger(), key) << when;
        }
    };
    check("after the appends ");
    // codes is erased in step with the table, so its positions stay row numbers. After three
    // deletes 2997 rows are left, so 2996 is the last row.
    for (const int row : {1500, 0, 200, 2996}) {
        branch.moveTo(row);
        branch.deleteRow();
        codes.erase(codes.begin() + row);
    }
    check("after deletes ");
}

TEST_F(MemTableTest, IndexBuiltAheadFindsTheFirstRowOfACode)
{
    // An index asked for on an empty table is kept up to date by later posts. A second indexKey
    // keeps it, and a lookup of code 7 still yields the first 7, estoque 1.
    branch.indexKey("codprod");
    addBranchRow(7, 1);
    addBranchRow(9, 2);
    addBranchRow(7, 3);
    branch.indexKey("codprod"); // already there: kept as it is
    EXPECT_TRUE(branch.locate("codprod", "7"));
    EXPECT_EQ(t.memVoradiveestoque.asInteger(), 1);
    EXPECT_FALSE(branch.locate("codprod", "8"));
    EXPECT_THROW(branch.indexKey("nada"), FieldError);
}

TEST_F(MemTableTest, LocateOnAnEmptyTable)
{
    // With no rows nothing is current, and a field reads as null and as an empty string.
    EXPECT_FALSE(branch.locate("codprod", "10"));
    EXPECT_EQ(branch.currentRow(), -1);
    EXPECT_TRUE(t.memVoradiveestoque.isNull());
    EXPECT_EQ(t.memVoradiveestoque.asString(), "");
}

TEST_F(MemTableTest, LocateIndexFollowsPostDeleteAndEmpty)
{
    addBranchRow(10, 1);
    addBranchRow(20, 2);
    EXPECT_TRUE(branch.locate("codprod", "20")); // index built here
    // Rows posted after the index was built must reach it: 40 is found at row 3.
    addBranchRow(10, 3);
    addBranchRow(40, 4);
    EXPECT_TRUE(branch.locate("codprod", "40"));
    EXPECT_EQ(branch.currentRow(), 3);
    EXPECT_TRUE(branch.locate("codprod", "10"));
    EXPECT_EQ(t.memVoradiveestoque.asInteger(), 1);

    // locate left row 0 current. Deleting it leaves 20, 10, 40, so 10 is now at row 1 with estoque
    // 3, and 40 moves to row 2.
    branch.deleteRow(); // the first 10 goes; the second becomes the first
    EXPECT_TRUE(branch.locate("codprod", "10"));
    EXPECT_EQ(t.memVoradiveestoque.asInteger(), 3);
    EXPECT_EQ(branch.currentRow(), 1);
    EXPECT_TRUE(branch.locate("codprod", "40"));
    EXPECT_EQ(branch.currentRow(), 2);

    // A pending row with a written code is stored before the search.
    branch.append();
    t.memVoradivecodprod.setAsInteger(50);
    // The pending row is posted by locate itself: the count becomes 4 and the new row is found at
    // row 3.
    EXPECT_TRUE(branch.locate("codprod", "50"));
    EXPECT_EQ(branch.recordCount(), 4);
    EXPECT_EQ(branch.currentRow(), 3);

    branch.emptyDataSet();
    // emptyDataSet clears the index along with the rows, so an old code is gone and a new 10 is
    // found with estoque 7.
    EXPECT_FALSE(branch.locate("codprod", "10"));
    addBranchRow(10, 7);
    EXPECT_TRUE(branch.locate("codprod", "10"));
    EXPECT_EQ(t.memVoradiveestoque.asInteger(), 7);

    // A row with a null code is never found.
    branch.append();
    // Only estoque is written, so the stored row's codprod is null. Though a null number reads as
    // 0, locate for "0" does not match it.
    t.memVoradiveestoque.setAsInteger(9);
    branch.post();
    EXPECT_FALSE(branch.locate("codprod", "0"));
}

TEST_F(MemTableTest, OpenAndEmptyDataSetOnAnOpenTable)
{
    addBranchRow(1, 1);
    addBranchRow(2, 2);
    // Opening a table that is already open keeps its rows.
    branch.open();
    EXPECT_TRUE(branch.active());
    EXPECT_EQ(walk(), (std::vector<std::int32_t>{1, 2}));

    // Emptying an empty table is allowed. After it nothing is current, eof holds, and fields read
    // as null.
    branch.emptyDataSet();
    EXPECT_TRUE(branch.active());
    EXPECT_EQ(branch.recordCount(), 0);
    EXPECT_EQ(branch.currentRow(), -1);
    EXPECT_TRUE(branch.eof());
    EXPECT_TRUE(t.memVoradivecodprod.isNull());

    branch.emptyDataSet();
    EXPECT_TRUE(branch.active());
    EXPECT_EQ(branch.recordCount(), 0);
    branch.first();
    EXPECT_TRUE(branch.eof());

    // A pending row goes with the rest.
    addBranchRow(3, 3);
    branch.append();
    t.memVoradivecodprod.setAsInteger(4);
    branch.emptyDataSet();
    EXPECT_FALSE(branch.isAppending());
    EXPECT_EQ(branch.recordCount(), 0);
}

TEST_F(MemTableTest, ClosedTableRefusesOperations)
{
    // memEstoque is never opened in this test. recordCount reads 0 while it is closed, every
    // change is refused, and the refused write leaves codprod null.
    MemTable& stock = t.memEstoque;
    EXPECT_FALSE(stock.active());
    EXPECT_EQ(stock.recordCount(), 0);
    EXPECT_THROW(stock.append(), std::logic_error);
    EXPECT_THROW(stock.first(), std::logic_error);
    EXPECT_THROW(stock.emptyDataSet(), std::logic_error);
    EXPECT_THROW(t.memEstoquecodprod.setAsInteger(1), std::logic_error);
    EXPECT_TRUE(t.memEstoquecodprod.isNull());
}

TEST_F(MemTableTest, NextOperationEndsAPendingAppend)
{
    struct Case {
        const char* what;
        bool written;
        std::function<void(MemTable&)> op;
        int rowsAfter;
        int currentAfter;
    };
    // Two stored rows (codes 1 and 2), the first current, then a pending append.
    const Case cases[] = {
        {"append, written", true, [](MemTable& m) { m.append(); }, 3, -1},
        {"append, untouched", false, [](MemTable& m) { m.append(); }, 2, -1},
        {"first, written", true, [](MemTable& m) { m.first(); }, 3, 0},
        {"first, untouched", false, [](MemTable& m) { m.first(); }, 2, 0},
        {"next, written", true, [](MemTable& m) { m.next(); }, 3, 2},
        {"next, untouched", false, [](MemTable& m) { m.next(); }, 2, 1},
        {"locate, written", true, [](MemTable& m) { m.locate("codprod", "77"); }, 3, 2},
        {"locate, untouched", false, [](MemTable& m) { m.locate("codprod", "77"); }, 2, 0},
        {"moveTo, written", true, [](MemTable& m) { m.moveTo(1); }, 3, 1},
        {"moveTo, untouched", false, [](MemTable& m) { m.moveTo(1); }, 2, 1},
        // The pending row is the current one: deleting it keeps every stored row.
        {"delete, written", true, [](MemTable& m) { m.deleteRow(); }, 2, 1},
        {"delete, untouched", false, [](MemTable& m) { m.deleteRow(); }, 2, 1},
        {"post, untouched", false, [](MemTable& m) { m.post(); }, 3, 2},
        {"cancel, written", true, [](MemTable& m) { m.cancel(); }, 2, 0},
        {"cancel, untouched", false, [](MemTable& m) { m.cancel(); }, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own tables, so no case sees another's rows.
        StockTables fresh;
        MemTable& m = fresh.memVoradive;
        m.open();
        for (int code : {1, 2}) {
            m.append();
            fresh.memVoradivecodprod.setAsInteger(code);
            m.post();
        }
        m.first();
        m.append();
        if (c.written)
            fresh.memVoradiveestoque.setAsInteger(5); // a data field, not the key
        c.op(m);
        EXPECT_EQ(m.recordCount(), c.rowsAfter);
        EXPECT_EQ(m.currentRow(), c.currentAfter);
    }
}

TEST_F(MemTableTest, ReserveKeepsTheCurrentRowReadable)
{
    addBranchRow(10, 1);
    addBranchRow(20, 2);
    branch.first();
    branch.reserve(100000); // moves the stored rows
    // After reserve the current row's fields must read from the moved rows, still giving code 10
    // and estoque 1.
    EXPECT_EQ(t.memVoradivecodprod.asInteger(), 10);
    EXPECT_EQ(t.memVoradiveestoque.asInteger(), 1);
}

TEST_F(MemTableTest, FailedWriteStillCountsNothing)
{
    addBranchRow(1, 1);
    branch.append();
    // The refused write stores nothing, so first() drops the untouched pending row and the count
    // stays 1.
    EXPECT_THROW(t.memVoradivecodprod.setAsString("x"), FieldError);
    branch.first();
    EXPECT_EQ(branch.recordCount(), 1);
}

TEST_F(MemTableTest, DeleteMakesTheFollowingRowCurrent)
{
    for (int i = 1; i <= 4; ++i)
        addBranchRow(i, i * 10);
    // Deleting row 1 makes the next row (estoque 30) current at the same index. Deleting the last
    // row makes the row before it current, and eof stays false.
    branch.moveTo(1);
    branch.deleteRow();
    EXPECT_EQ(branch.currentRow(), 1);
    EXPECT_EQ(t.memVoradiveestoque.asInteger(), 30);
    branch.moveTo(2); // the last row
    branch.deleteRow();
    EXPECT_EQ(branch.currentRow(), 1);
    EXPECT_EQ(t.memVoradiveestoque.asInteger(), 30);
    EXPECT_FALSE(branch.eof());
    EXPECT_EQ(walk(), (std::vector<std::int32_t>{10, 30}));
    branch.deleteRow();
    branch.deleteRow();
    EXPECT_EQ(branch.recordCount(), 0);
    EXPECT_EQ(branch.currentRow(), -1);
    EXPECT_TRUE(branch.eof());
    // Deleting with no rows does nothing, while moveTo(0) throws std::out_of_range.
    branch.deleteRow(); // nothing to delete
    EXPECT_EQ(branch.recordCount(), 0);
    EXPECT_THROW(branch.moveTo(0), std::out_of_range);
}

TEST_F(MemTableTest, TextsStayWithTheirRowsThroughDeleteAndTakeRows)
{
    MemTable& stock = t.memEstoque;
    stock.open();
    // The texts include a never-written description (nullptr) and an empty one, so null and "" can
    // be told apart once the rows have moved. Deleting row 1 leaves codes 0, 2, 3 and 4.
    const char* texts[] = {"Água micelar", "Sabonete", nullptr, "", "Batom \"Paixão\""};
    for (int i = 0; i < 5; ++i) {
        stock.append();
        t.memEstoquecodprod.setAsInteger(i);
        if (texts[i])
            t.memEstoquedescricao.setAsString(texts[i]);
        stock.post();
    }
    stock.moveTo(1);
    stock.deleteRow();
    StockTables other;
    other.memEstoque.open();
    other.memEstoque.takeRows(stock);
    const int codes[] = {0, 2, 3, 4};
    ASSERT_EQ(other.memEstoque.recordCount(), 4);
    for (int row = 0; row < 4; ++row) {
        const char* text = texts[codes[row]];
        other.memEstoque.moveTo(row);
        EXPECT_EQ(other.memEstoquecodprod.asInteger(), codes[row]);
        EXPECT_EQ(other.memEstoquedescricao.isNull(), text == nullptr) << row;
        // displayTextAt shows a null text as "", while valueAt gives Value() for null and a string
        // Value for "". recordAt's first entry is codprod.
        EXPECT_EQ(other.memEstoque.displayTextAt(row, other.memEstoquedescricao), text ? text : "");
        const Value expected = text ? Value(std::string(text)) : Value();
        EXPECT_EQ(other.memEstoque.valueAt(row, other.memEstoquedescricao), expected) << row;
        EXPECT_EQ(other.memEstoque.recordAt(row).at(0), Value(codes[row])) << row;
    }
}

TEST_F(MemTableTest, FirstNextEof)
{
    // first() on an empty table sets eof at once. next() past the last row sets eof but leaves
    // that row current.
    branch.first();
    EXPECT_TRUE(branch.eof());
    addBranchRow(1, 10);
    addBranchRow(2, 20);
    EXPECT_FALSE(branch.eof());
    branch.first();
    EXPECT_FALSE(branch.eof());
    EXPECT_EQ(t.memVoradiveestoque.asInteger(), 10);
    branch.next();
    EXPECT_FALSE(branch.eof());
    branch.next();
    EXPECT_TRUE(branch.eof());
    EXPECT_EQ(branch.currentRow(), 1); // the last row stays current
    EXPECT_EQ(t.memVoradiveestoque.asInteger(), 20);
}

// Counts tableChanged and currentChanged calls separately.
class CountingListener : public TableListener {
public:
    void tableChanged() override { ++changed; }
    void currentChanged() override { ++moved; }
    int changed = 0;
    int moved = 0;
};

TEST_F(MemTableTest, ListenersAreToldOnlyWhileControlsAreEnabled)
{
    MemTable& stock = t.memEstoque;
    CountingListener grid;
    stock.addListener(&grid);
    auto addRow = [&](int code) {
        stock.append();
        t.memEstoquecodprod.setAsInteger(code);
        stock.post();
    };
    struct Step {
        const char* what;
        std::function<void()> action;
        int changed; // totals after the step
        int moved;
    };
    // Opening counts one change, and opening again counts none. A post counts a change and a move.
    // first() counts a move only when the current row changes. disableControls nests, so nothing
    // is told until the outer enableControls. That enable counts one change and no move, though
    // the current row changed meanwhile. An extra enable at zero does nothing. deleteRow and
    // emptyDataSet each count a change but no move.
    const Step steps[] = {
        {"open", [&] { stock.open(); }, 1, 0},
        {"open again", [&] { stock.open(); }, 1, 0},
        {"post", [&] { addRow(1); }, 2, 1},
        {"second post", [&] { addRow(2); }, 3, 2},
        {"first", [&] { stock.first(); }, 3, 3},
        {"first again", [&] { stock.first(); }, 3, 3},
        {"moveTo", [&] { stock.moveTo(1); }, 3, 4},
        {"disable twice",
         [&] {
             stock.disableControls();
             stock.disableControls();
         },
         3, 4},
        {"rows while disabled",
         [&] {
             addRow(3);
             addRow(4);
             stock.first();
             stock.deleteRow();
         },
         3, 4},
        {"inner enable", [&] { stock.enableControls(); }, 3, 4},
        {"still disabled",
         [&] {
             stock.emptyDataSet();
             addRow(5);
         },
         3, 4},
        {"outer enable", [&] { stock.enableControls(); }, 4, 4},
        {"enable at zero", [&] { stock.enableControls(); }, 4, 4},
        {"delete", [&] { stock.deleteRow(); }, 5, 4},
        {"empty", [&] { stock.emptyDataSet(); }, 6, 4},
    };
    for (const auto& s : steps) {
        s.action();
        EXPECT_EQ(grid.changed, s.changed) << s.what;
        EXPECT_EQ(grid.moved, s.moved) << s.what;
    }
    EXPECT_FALSE(stock.controlsDisabled());
    stock.removeListener(&grid);
    // After removeListener the row added here no longer reaches the listener, so changed stays 6.
    addRow(6);
    EXPECT_EQ(grid.changed, 6);
}

} // namespace
} // namespace stock
