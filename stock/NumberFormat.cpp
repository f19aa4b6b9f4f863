// NumberFormat
