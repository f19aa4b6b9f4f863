// StockRefresh
