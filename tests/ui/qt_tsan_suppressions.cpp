// Qt's raster painting hands parts of large fills to Qt's thread pool, and Qt Test watches every
// test from a thread of its own. Qt synchronises these threads with primitives the thread
// sanitizer cannot see, as Qt is not built with it, so the memory they pass around would be
// reported as races. Only calls made from inside Qt's libraries are ignored; everything the
// dialog, the worker and the tests do is still checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libQt6Test.so.6\n";
}
