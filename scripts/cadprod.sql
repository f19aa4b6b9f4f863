-- The product table both stores share; the program reads only these columns.
CREATE DATABASE IF NOT EXISTS beleza CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE TABLE IF NOT EXISTS beleza.cadprod (
    codprod INT,
    descricao VARCHAR(100),
    und VARCHAR(10),
    punit DECIMAL(12,2),
    pcusto DECIMAL(12,2),
    qtestoque DECIMAL(12,3),
    excluido CHAR(1)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
