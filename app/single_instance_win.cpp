#include <windows.h>
#include <wincrypt.h>

#include "app/single_instance.h"
#include "runtime/process/app_runtime.h"
#include "runtime/text/codepage.h"
#include "runtime/shell/dialogs.h"
#include "runtime/process/process_search.h"
#include "runtime/handles/scoped_handle_win.h"
#include "ui/main_window.h"

namespace {

constexpr DWORD kEventAllAccess = 0x1F0003;

struct CryptContextTraits {
  using Handle = HCRYPTPROV;
  static Handle invalid() { return 0; }
  static bool close(Handle h) { return CryptReleaseContext(h, 0) != 0; }
};

struct CryptHashTraits {
  using Handle = HCRYPTHASH;
  static Handle invalid() { return 0; }
  static bool close(Handle h) { return CryptDestroyHash(h) != 0; }
};

// Empty strings, not null pointers, for the container and the provider.
HCRYPTPROV acquireCryptContext() {
  HCRYPTPROV h = 0;
  if (CryptAcquireContextA(&h, "", "", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) ||
      CryptAcquireContextA(&h, "", "", PROV_RSA_FULL, 0))
    return h;
  return 0;
}

// The event marks this copy as running for as long as the process lives, so
// its handle is never closed.
HANDLE g_instanceEvent = nullptr;

GuardRaceHook g_raceHook = nullptr;

const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// True when this copy now owns the event. A copy that started at the same
// moment may have created it since the open failed: then it runs, not us.
bool createInstanceEvent(const std::u16string& eventName) {
  if (g_raceHook) g_raceHook();
  runtime::ScopedKernelHandle event(CreateEventW(nullptr, FALSE, FALSE, wide(eventName)));
  if (event && GetLastError() == ERROR_ALREADY_EXISTS) return false;
  g_instanceEvent = event.release();
  return true;
}

// The running copy is the window of our class with the product's title: a
// search by program file name found any program called setup.exe, and
// missed a copy started from a file of another name.
[[noreturn]] void deferToRunningCopy(const Text& productName, const Text& messageText, int32_t messageStyle) {
  runtime::showMessageBox(nullptr, messageText, runtime::gbk("友情提醒:"), unsigned(messageStyle));
  if (void* w = runtime::findOtherProgramWindow(ui::kMainWindowClassName, wideInstanceName(productName)))
    runtime::bringWindowForward(w);
  runtime::exitProgram(0);
}

}  // namespace

Text defaultInstanceName() {
  const Text fixed = runtime::gbk("你懒得输入，我就写死，略略");
  return md5Hex(Bytes(fixed.begin(), fixed.end()));
}

Text md5Hex(const Bytes& data) {
  runtime::ScopedHandle<CryptContextTraits> context(acquireCryptContext());
  if (!context) return Text();
  runtime::ScopedHandle<CryptHashTraits> hash;
  if (!CryptCreateHash(context.get(), CALG_MD5, 0, 0, hash.receive())) return Text();
  if (!CryptHashData(hash.get(), data.empty() ? nullptr : data.data(), DWORD(data.size()), 0))
    return Text();
  BYTE digest[16];
  DWORD size = sizeof digest;
  if (!CryptGetHashParam(hash.get(), HP_HASHVAL, digest, &size, 0) || size != sizeof digest)
    return Text();
  static const char kDigits[] = "0123456789ABCDEF";
  Text hex;
  for (BYTE b : digest) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  // The digits are written upper case, then the whole text is lowered.
  for (char& c : hex)
    if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
  return hex;
}

void guardSingleInstance(const Text& instanceName, const Text& messageText, int32_t messageStyle) {
  const std::u16string eventName = wideInstanceName(instanceName.empty() ? defaultInstanceName() : instanceName);
  runtime::ScopedKernelHandle running(OpenEventW(kEventAllAccess, FALSE, wide(eventName)));
  if (!running.valid() && createInstanceEvent(eventName)) return;
  deferToRunningCopy(instanceName, messageText, messageStyle);
}

void setGuardRaceHookForTesting(GuardRaceHook hook) { g_raceHook = hook; }
