// FormatSettings
