#pragma once

// The texts the window and the report show, in one place (the grid's titles are with its
// columns, the command line's with its options).
namespace app::texts {

inline constexpr const char* kWindowTitle = "Verificar Estoque";
inline constexpr const char* kRefreshButton = "Atualizar";
inline constexpr const char* kCancelButton = "Cancelar";
inline constexpr const char* kCancelHint = "Interrompe a atualização (Esc)";
inline constexpr const char* kTotalCostCaption = "TOTAL VALOR DE CUSTO";
inline constexpr const char* kTotalSaleCaption = "TOTAL VALOR DE VENDA";
// The value labels before the first refresh, whatever the regional separators.
inline constexpr const char* kNoTotal = "0,00";

// The result shown was made without the branch: the window's marker and its hint; the note
// also stands under the totals of a print or an export.
inline constexpr const char* kBranchMissingNote = "Filial indisponível: valores só da loja central";
inline constexpr const char* kBranchMissingHint =
    "A última atualização não conseguiu ler a filial (Voradive): a coluna FILIAL está vazia e "
    "os totais são só da loja central. Clique em \"Atualizar\" para tentar de novo.";

inline constexpr const char* kDeleteQuestion = "Delete record?";
inline constexpr const char* kDeleteCaption = "Confirm";

// The branch's warning, after which the run goes on without it.
inline constexpr const char* kBranchWarning = "Não posso conectar em Voradive";
inline constexpr const char* kBranchWarningCaption = "Atenção";

inline constexpr const char* kReportWriteFailed =
    "Não consegui escrever o relatório na saída padrão.";

} // namespace app::texts
