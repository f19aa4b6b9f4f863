#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace store {

class Query;

// A product as the central store lists it (qryProdutos).
struct ProductRow {
    std::optional<std::int32_t> codprod;
    std::string descricao;
    std::string und;
    std::optional<double> punit;  // sale price
    std::optional<double> pcusto; // cost
    std::int32_t qtestoque = 0;   // rounded, halves to even; null reads 0
};

// A product's stock at the branch (qryVoradive).
struct BranchRow {
    std::optional<std::int32_t> codprod;
    std::int32_t qtestoque = 0;
};

// Run the query on the calling thread, handing each row over typed as it arrives. A value
// that does not fit its field ends the read with ValueError, its message naming the field,
// or the product and the store for a quantity beyond the 32-bit range.
void readProducts(Query& qryProdutos, const std::function<void(ProductRow&&)>& onRow);
void readBranch(Query& qryVoradive, const std::function<void(BranchRow&&)>& onRow);

} // namespace store
