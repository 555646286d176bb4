// A library that does nothing, placed beside the library-search test as a
// planted DLL would be placed beside the installer.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
