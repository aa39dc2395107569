// The registration entry points of the modules the engine loads from its
// own folder (its Qt picture readers, its video over FFmpeg). The installer
// registers every library it installs beside the engine (regsvr32 /s); these
// modules have no classes of their own, so there is nothing to add to or
// remove from the component registry.
extern "C" __attribute__((visibility("default"))) int DllRegisterServer(void) {
    return 0;
}
extern "C" __attribute__((visibility("default"))) int DllUnregisterServer(void) {
    return 0;
}
