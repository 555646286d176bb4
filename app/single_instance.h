// One running copy per product: a named event marks the copy that runs.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/text/text.h"

// Returns when no other copy with instanceName runs (this copy then owns the
// event until it ends). Otherwise shows messageText with the caption
// "友情提醒:" and messageStyle, brings the running copy's window forward (the
// main window class with instanceName as its title, in another process) and
// ends the process with code 0. An empty instanceName is replaced by
// defaultInstanceName() for the event.
void guardSingleInstance(const Text& instanceName, const Text& messageText, int32_t messageStyle);

// The instance name of a build whose product name is empty: md5Hex of a
// fixed text's GBK bytes.
Text defaultInstanceName();

// The instance name (GBK) as the system's wide calls take it, converted with
// code page 936: it names the event, and the running copy's window carries
// the product name as its title. Through the system's own code page a
// Chinese name could come out as another product's (under a UTF-8 code page
// every two-byte GBK character is one replacement character).
std::u16string wideInstanceName(const Text& instanceName);

// MD5 of data as 32 lower-case hexadecimal digits; empty when the digest
// cannot be computed.
Text md5Hex(const Bytes& data);

// Test seam: called between the failed open of the event and its creation,
// where a copy started at the same moment can create it first.
using GuardRaceHook = void (*)();
void setGuardRaceHookForTesting(GuardRaceHook hook);
