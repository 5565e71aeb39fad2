/*
 * Puts each kind of image at the same path in the folder, regular files through WriteImage and the
 * others through the file system.
 */
#include "support/image_kinds.h"

#include <sys/stat.h>

std::filesystem::path MakeImage(const ScratchDir& dir, ImageKind kind) {
    const std::filesystem::path path = dir.Path() / "image.bin";
    switch (kind) {
    case ImageKind::ThreeBlocks:
        return dir.WriteImage(100);
    // Nothing is created or removed, so the path is missing only while dir holds no image.bin.
    case ImageKind::Missing:
        return path;
    case ImageKind::Folder:
        std::filesystem::create_directory(path);
        return path;
    case ImageKind::Fifo:
        ::mkfifo(path.c_str(), 0600);
        return path;
    case ImageKind::TooSmall:
        return dir.WriteImage(31);
    case ImageKind::TooLarge:
        return dir.WriteImage(2'097'152);
    }
    return path;
}
