#include "core/adapter_io.h"

#include "qv.h"

const adapter_io& core_adapter_io() {
  static const adapter_io io = {read_partitions, qv_fopen,     qv_fread,       qv_fclose,
                                qv_findfirst,    qv_findnext,  qv_findclose,   qv_findsuspect,
                                qv_fsuspect};
  return io;
}
