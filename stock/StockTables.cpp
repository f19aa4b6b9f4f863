/*
 * Builds the stock and branch-stock in-memory tables, registering each field in column order and
 * keeping a reference to each field object. The constructor binds the calculation rule as the
 * stock table's calc-fields callback. The rule reads the current record's values through the field
 * objects instead of the dataset it is given, first storing the quantity and then deriving both
 * values from it.
 */
#include "StockTables.h"

namespace stock {

StockTables::StockTables()
    : memEstoquecodprod(memEstoque.addIntegerField("codprod")),
      memEstoquedescricao(memEstoque.addStringField("descricao", 80)),
      memEstoqueund(memEstoque.addStringField("und", 5)),
      memEstoquecusto(memEstoque.addFloatField("custo", FieldKind::Data, DisplayFormat::Money)),
      memEstoquepreco(memEstoque.addFloatField("preco", FieldKind::Data, DisplayFormat::Money)),
      memEstoqueqt1(memEstoque.addFloatField("qt1", FieldKind::Data, DisplayFormat::TwoDigits)),
      memEstoqueqt2(memEstoque.addFloatField("qt2", FieldKind::Data, DisplayFormat::TwoDigits)),
      memEstoqueqt3(memEstoque.addFloatField("qt3", FieldKind::Data, DisplayFormat::TwoDigits)),
      memEstoqueqt4(memEstoque.addIntegerField("qt4", FieldKind::Data, DisplayFormat::TwoDigits)),
      memEstoqueqt(memEstoque.addIntegerField("qt", FieldKind::Calculated)),
      memEstoquevlEstPrecoVenda(
          memEstoque.addFloatField("vlEstPrecoVenda", FieldKind::Calculated, DisplayFormat::Money)),
      memEstoquevlEstPrecoCusuto(memEstoque.addFloatField("vlEstPrecoCusuto", FieldKind::Calculated,
                                                          DisplayFormat::Money)),
      memVoradivecodprod(memVoradive.addIntegerField("codprod")),
      memVoradiveestoque(memVoradive.addIntegerField("estoque"))
{
    // The lambda captures this; since copying is deleted, the pointer stays with the object that
    // owns these fields.
    memEstoque.setOnCalcFields([this](MemTable& dataSet) { memEstoqueCalcFields(dataSet); });
}

void StockTables::memEstoqueCalcFields(MemTable& /*dataSet*/)
{
    // Unsigned addition: the sum wraps like a 32-bit register, without undefined behaviour.
    const std::uint32_t sum = static_cast<std::uint32_t>(memEstoqueqt1.asInteger()) +
                              static_cast<std::uint32_t>(memEstoqueqt2.asInteger()) +
                              static_cast<std::uint32_t>(memEstoqueqt3.asInteger()) +
                              static_cast<std::uint32_t>(memEstoqueqt4.asInteger());
    // Four fields now go into the sum, and missing values are not treated specially here. For
    // example, 2147483647 plus 1 plus 0 plus 0 is stored as -2147483648.
    memEstoqueqt.setAsInteger(static_cast<std::int32_t>(sum));

    // The products are formed in extended precision and only then rounded to double.
    const long double venda = static_cast<long double>(memEstoqueqt.asInteger()) *
                              static_cast<long double>(memEstoquepreco.asFloat());
    // The quantity is read back from the field just set, so both products use the wrapped sum.
    memEstoquevlEstPrecoVenda.setAsFloat(static_cast<double>(venda));
    const long double custo = static_cast<long double>(memEstoqueqt.asInteger()) *
                              static_cast<long double>(memEstoquecusto.asFloat());
    memEstoquevlEstPrecoCusuto.setAsFloat(static_cast<double>(custo));
}

} // namespace stock
