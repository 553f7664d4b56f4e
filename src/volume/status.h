// Version banner and the four-table status dump of the driver table.
#pragma once

void print_version();
void print_status();
