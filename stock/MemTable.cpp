// MemTable
