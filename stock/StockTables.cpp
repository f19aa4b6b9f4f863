// StockTables
