// The refresh's load on the stock tables: 100,000 branch rows, 100,000 lookups by code,
// 100,000 product rows appended through the calculation rule, and the totals walk.
#include <stock/StockTables.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100'000;

struct ProductText {
    std::string codprod, descricao, und, custo, preco, qt2;
    std::int32_t qt1;
};

// Codes in random order, as a branch database returns them; one in ten products is
// missing from the branch.
std::vector<std::string> branchCodes()
{
    std::vector<std::string> codes;
    codes.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        codes.push_back(std::to_string(i % 10 == 9 ? kRows + i : i));
    std::shuffle(codes.begin(), codes.end(), std::mt19937(42));
    return codes;
}

std::vector<ProductText> products()
{
    std::vector<ProductText> rows;
    rows.reserve(kRows);
    std::mt19937 rng(7);
    for (int i = 0; i < kRows; ++i) {
        rows.push_back({std::to_string(i),
                        "SHAMPOO HIDRATAÇÃO PROFUNDA 300ML LINHA " + std::to_string(i), "UN",
                        std::to_string(rng() % 1000) + "," + std::to_string(rng() % 100),
                        std::to_string(rng() % 2000) + "," + std::to_string(rng() % 100),
                        std::to_string(static_cast<int>(rng() % 50)),
                        static_cast<std::int32_t>(rng() % 100) - 10});
    }
    return rows;
}

void fillBranch(stock::StockTables& t, const std::vector<std::string>& codes)
{
    t.memVoradive.open();
    t.memVoradive.emptyDataSet();
    std::int32_t stock = 0;
    for (const std::string& code : codes) {
        t.memVoradive.append();
        t.memVoradivecodprod.setAsString(code);
        t.memVoradiveestoque.setAsInteger(++stock % 37);
        t.memVoradive.post();
    }
}

void setOps(benchmark::State& state, int opsPerIteration)
{
    state.counters["per_op"] =
        benchmark::Counter(opsPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

void BM_BranchFill(benchmark::State& state)
{
    const auto codes = branchCodes();
    stock::StockTables t;
    for (auto _ : state)
        fillBranch(t, codes);
    setOps(state, kRows);
}
BENCHMARK(BM_BranchFill)->Unit(benchmark::kMillisecond);

// The first lookup builds the code index; each iteration empties and refills the table
// as a refresh does, so that cost is counted every time.
void BM_BranchFillAndLookup(benchmark::State& state)
{
    const auto codes = branchCodes();
    std::vector<std::string> keys;
    for (int i = 0; i < kRows; ++i)
        keys.push_back(std::to_string(i));
    stock::StockTables t;
    int found = 0;
    for (auto _ : state) {
        fillBranch(t, codes);
        found = 0;
        for (const std::string& key : keys)
            found += t.memVoradive.locate("codprod", key);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    setOps(state, kRows);
}
BENCHMARK(BM_BranchFillAndLookup)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state)
{
    const auto codes = branchCodes();
    stock::StockTables t;
    fillBranch(t, codes);
    std::vector<std::string> keys;
    for (int i = 0; i < kRows; ++i)
        keys.push_back(std::to_string(i));
    for (auto _ : state) {
        int found = 0;
        for (const std::string& key : keys)
            found += t.memVoradive.locate("codprod", key);
        benchmark::DoNotOptimize(found);
    }
    setOps(state, kRows);
}
BENCHMARK(BM_Lookup)->Unit(benchmark::kMillisecond);

// The refresh's writes for one product row each (qt2 read from the branch table is left
// out here: it is measured above); the rule runs on post.
void appendProducts(stock::StockTables& t, const std::vector<ProductText>& rows)
{
    for (const ProductText& p : rows) {
        t.memEstoque.append();
        t.memEstoquecodprod.setAsString(p.codprod);
        t.memEstoquedescricao.setAsString(p.descricao);
        t.memEstoqueund.setAsString(p.und);
        t.memEstoquecusto.setAsString(p.custo);
        t.memEstoquepreco.setAsString(p.preco);
        t.memEstoqueqt1.setAsInteger(p.qt1);
        t.memEstoqueqt2.setAsString(p.qt2);
        t.memEstoque.post();
    }
}

void BM_StockAppend(benchmark::State& state)
{
    const auto rows = products();
    stock::StockTables t;
    t.memEstoque.open();
    for (auto _ : state) {
        t.memEstoque.emptyDataSet();
        t.memEstoque.disableControls();
        appendProducts(t, rows);
        t.memEstoque.enableControls();
    }
    setOps(state, kRows);
}
BENCHMARK(BM_StockAppend)->Unit(benchmark::kMillisecond);

// The totals walk: First/Next to Eof, reading both calculated values of every row.
void BM_StockWalk(benchmark::State& state)
{
    const auto rows = products();
    stock::StockTables t;
    t.memEstoque.open();
    appendProducts(t, rows);
    for (auto _ : state) {
        double sum = 0;
        for (t.memEstoque.first(); !t.memEstoque.eof(); t.memEstoque.next())
            sum += t.memEstoquevlEstPrecoCusuto.asFloat() + t.memEstoquevlEstPrecoVenda.asFloat();
        benchmark::DoNotOptimize(sum);
    }
    setOps(state, kRows);
}
BENCHMARK(BM_StockWalk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
