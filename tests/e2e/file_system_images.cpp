#include "file_system_images.h"

namespace eolkit::test {

std::string name_part(const FileSystem& file_system)
{
    return file_system.name;
}

// Without lazy initialisation, so that no write of the file system's own runs during a case.
const FileSystem ext4 = {"ext4", "mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0", "64M", "ext4",
                         "e2fsprogs", 5, "e2fsck -fy", "", false, "", false, false, true};
// The mount recovers the log. The smallest xfs is 300 MB.
const FileSystem xfs = {"xfs", "mkfs.xfs -q -f", "300M", "xfs", "xfsprogs", 30, "", "xfs_repair -n -f"};
const FileSystem btrfs = {"btrfs", "mkfs.btrfs -q -f", "128M", "btrfs", "btrfs-progs", 30, "", "btrfs check --readonly",
                          true};
const FileSystem ext2 = {"ext2", "mkfs.ext2 -q -F", "32M", "ext2", "e2fsprogs", 0, "e2fsck -fy", "", false, "", true, true,
                         false, true};
// The journal carries the metadata only: a delete may be committed before the data written
// before it, and its blocks are free at once.
const FileSystem ext4_writeback = {"ext4_writeback", "mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0", "64M",
                                   "ext4", "e2fsprogs", 5, "e2fsck -fy", "", false, "data=writeback", true, false,
                                   true};
const FileSystem ext3 = {"ext3", "mkfs.ext3 -q -F -E lazy_itable_init=0,lazy_journal_init=0", "32M", "ext3",
                         "e2fsprogs"};
const FileSystem ext4_without_journal = {"ext4_without_journal", "mkfs.ext4 -q -F -O ^has_journal", "32M", "ext4",
                                         "e2fsprogs", 0, "e2fsck -fy", "", false, "", true, true, false, true};
// Blocks of 1 KiB, so that the directory of a few hundred names spans several: the two writes
// of a rename there may fall in two blocks, which a power cut can keep apart. Without the hashed
// index, whose split of a full block moves half of its names to a new block in a write of the
// file system's own that a cut can keep apart too (the names then end in lost+found, whatever a
// program did): the cases judge the order of the program's calls.
const FileSystem ext2_small_blocks = {"ext2_small_blocks", "mkfs.ext2 -q -F -b 1024 -O ^dir_index", "32M", "ext2",
                                      "e2fsprogs", 0, "e2fsck -fy", "", false, "", true, true, false, true};
const FileSystem ext4_without_journal_small_blocks = {"ext4_without_journal_small_blocks",
                                                      "mkfs.ext4 -q -F -O ^has_journal,^dir_index -b 1024", "32M",
                                                      "ext4", "e2fsprogs", 0, "e2fsck -fy", "", false, "", true, true,
                                                      false, true};
// FAT through FUSE: the image file is the FUSE server's, with no loop device.
const FileSystem fuse_fat = {"fuse_fat", "mkfs.vfat", "32M", "fusefat", "dosfstools", 0, "", "", false, "", true};

} // namespace eolkit::test
