/*
 * Converts a GBK instance name to UTF-16 through code page 936.
 */
#include "app/single_instance.h"

#include "runtime/text/codepage.h"

std::u16string wideInstanceName(const Text& instanceName) { return runtime::gbkToUtf16(instanceName); }
