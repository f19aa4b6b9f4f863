/* Writes a small workbook with accented text: zlib, minizip and tmpfileplus at work. */
#include <stdio.h>

#include <xlsxwriter.h>

int main(int argc, char **argv)
{
    lxw_workbook *workbook = workbook_new(argc > 1 ? argv[1] : "smoke.xlsx");
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Estoque");
    worksheet_write_string(sheet, 0, 0, "Descrição", NULL);
    worksheet_write_number(sheet, 1, 0, 1234.5, NULL);
    lxw_error err = workbook_close(workbook);
    printf("xlsx=%s (%s)\n", err == LXW_NO_ERROR ? "ok" : "erro", lxw_strerror(err));
    return err == LXW_NO_ERROR ? 0 : 1;
}
