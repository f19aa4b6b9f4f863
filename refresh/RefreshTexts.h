#pragma once

#include <string>

// Every text the refresh itself shows, in one place.
namespace refresh::texts {

inline constexpr const char* kBranchWarning = "Não posso conectar em Voradive";
inline constexpr const char* kBranchWarningCaption = "Atenção";

// Which store a row came from, as the messages name it.
inline constexpr const char* kCentralStore = "loja central";
inline constexpr const char* kBranchStore = "filial";
inline constexpr const char* kCentralStoreTitle = "Loja central";

// Which store an error came from and where it is, for a line of its own: "Loja central
// (Central) em 127.0.0.1:3306".
inline std::string storeAt(const std::string& title, const std::string& section,
                           const std::string& address)
{
    return title + " (" + section + ") em " + address;
}

inline std::string quantityOutOfRange(const std::string& store, const std::string& codprod,
                                      const std::string& value)
{
    return "Quantidade em estoque fora do limite no produto " + codprod + " da " + store + ": " +
           value;
}

// Each store's quantity fits, their sum does not.
inline std::string combinedQuantityOutOfRange(const std::string& codprod,
                                              const std::string& central, const std::string& branch)
{
    return "Quantidade em estoque somada fora do limite no produto " + codprod + ": " + central +
           " da " + kCentralStore + " e " + branch + " da " + kBranchStore;
}

} // namespace refresh::texts
