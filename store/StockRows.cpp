/*
 * Turns the rows of the two stock queries into typed records. Each query runs through Query::run,
 * and its callback finds the column positions by name on the first row. It then converts every
 * row's cells with the ServerValue readers and passes the record on. Both readers round stock
 * quantities with roundedQuantity, which stops the read with a ValueError naming the product and
 * the store.
 */
#include "StockRows.h"

#include "Query.h"
#include "ServerValue.h"

#include <cmath>
#include <limits>

namespace store {

namespace {

// Which store a row came from, as the messages name it.
constexpr const char* kCentralStore = "loja central";
constexpr const char* kBranchStore = "filial";

// A store quantity brought to a whole number, halves to even. One outside the 32-bit range
// would wrap into a wrong stock figure, so it stops the run instead.
std::int32_t roundedQuantity(const ServerValue& value, const ServerValue& codprod,
                             const char* storeName)
{
    // nearbyint follows the current rounding mode, which is ties-to-even by default: 2.5 gives 2,
    // 3.5 gives 4.
    const double rounded = std::nearbyint(quantity(value));
    // Written as a negated in-range test, so a NaN, which fails both comparisons, also throws.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        throw ValueError("Quantidade em estoque fora do limite no produto " + messageText(codprod) +
                         " da " + storeName + ": " + messageText(value));
    }
    return static_cast<std::int32_t>(rounded);
}

} // namespace

void readProducts(Query& qryProdutos, const std::function<void(ProductRow&&)>& onRow)
{
    int codprod = -1, descricao = 0, und = 0, punit = 0, pcusto = 0, qtestoque = 0;
    qryProdutos.run([&](const Query::Row& row) {
        // The column lookup happens once, on the first row; codprod's -1 marks that it has not
        // been done yet.
        if (codprod < 0) {
            codprod = row.column("codprod");
            descricao = row.column("descricao");
            und = row.column("und");
            pcusto = row.column("pcusto");
            punit = row.column("punit");
            qtestoque = row.column("qtestoque");
        }
        ProductRow product;
        const ServerValue code = row[codprod];
        product.codprod = fieldInteger(code, "codprod");
        product.descricao = row[descricao].view();
        product.und = row[und].view();
        product.pcusto = fieldNumber(row[pcusto], "custo");
        product.punit = fieldNumber(row[punit], "preco");
        product.qtestoque = roundedQuantity(row[qtestoque], code, kCentralStore);
        onRow(std::move(product));
    });
}

void readBranch(Query& qryVoradive, const std::function<void(BranchRow&&)>& onRow)
{
    int codprod = -1, qtestoque = 0;
    qryVoradive.run([&](const Query::Row& row) {
        if (codprod < 0) {
            codprod = row.column("codprod");
            qtestoque = row.column("qtestoque");
        }
        const ServerValue code = row[codprod];
        BranchRow branch;
        branch.codprod = fieldInteger(code, "codprod");
        branch.qtestoque = roundedQuantity(row[qtestoque], code, kBranchStore);
        onRow(std::move(branch));
    });
}

} // namespace store
