// Which file systems carry a bake folder's locks to other machines, told from
// statfs's magic number and the mount's line of /proc/self/mountinfo.
#include <gtest/gtest.h>

#include "tools/bake/folder/ShareLocks.h"

namespace pelagon::bake {
namespace {

constexpr std::uint32_t kExt4 = 0xEF53, kNfs = 0x6969, kFuse = 0x65735546, kCifs = 0xFF534D42,
                        kLustre = 0x0BD00BD0, kCeph = 0x00C36400, kTmpfs = 0x01021994, k9p = 0x01021997;

TEST(ShareLocksTest, MountLinesJudged) {
    struct Case {
        std::uint32_t magic;
        const char* line;
        bool carried;
        const char* name;
    };
    const Case cases[] = {
        // Local: this machine is the only client.
        {kExt4, "29 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw,errors=remount-ro", true, "ext4"},
        {kTmpfs, "40 29 0:35 / /tmp rw,nosuid,nodev - tmpfs tmpfs rw,size=8g", true, "tmpfs"},
        // NFS: the server keeps the locks unless the mount keeps them here.
        {kNfs, "88 29 0:52 / /srv/shots rw,relatime shared:50 - nfs4 farm:/shots rw,vers=4.2,hard,proto=tcp,"
               "local_lock=none,addr=10.0.0.2",
         true, "nfs4"},
        {kNfs, "88 29 0:52 / /srv/shots rw - nfs farm:/shots rw,vers=3,hard,local_lock=none,addr=10.0.0.2", true, "nfs"},
        {kNfs, "88 29 0:52 / /srv/shots rw - nfs farm:/shots rw,vers=3,nolock,local_lock=all", false,
         "nfs mounted with nolock"},
        {kNfs, "88 29 0:52 / /srv/shots rw - nfs4 farm:/shots rw,vers=4.1,local_lock=flock", false,
         "nfs4 mounted with local_lock=flock"},
        {kNfs, "88 29 0:52 / /srv/shots rw - nfs farm:/shots rw,vers=3,local_lock=posix", false,
         "nfs mounted with local_lock=posix"},
        // A name that only starts like the option is another option.
        {kNfs, "88 29 0:52 / /srv/shots rw - nfs farm:/shots rw,nolockd_x,local_lockx=all", true, "nfs"},
        // FUSE: by its subtype; sshfs keeps locks in each machine's kernel.
        {kFuse, "97 29 0:60 / /srv/shots rw,nosuid,nodev,relatime - fuse.sshfs head:/shots rw,user_id=0,group_id=0",
         false, "fuse.sshfs"},
        {kFuse, "97 29 0:60 / /srv/shots rw - fuse.glusterfs farm:/shots rw,user_id=0,default_permissions", true,
         "fuse.glusterfs"},
        {kFuse, "97 29 0:60 / /srv/shots rw - fuse.ceph-fuse ceph-fuse rw,user_id=0", true, "fuse.ceph-fuse"},
        {kFuse, "97 29 0:60 / /mnt/bucket rw - fuse.s3fs s3fs rw,user_id=0", false, "fuse.s3fs"},
        // SMB sends byte-range locks to the server unless nobrl.
        {kCifs, "70 29 0:48 / /mnt/win rw - cifs //host/share rw,vers=3.1.1,cache=strict", true, "cifs"},
        {kCifs, "70 29 0:48 / /mnt/win rw - cifs //host/share rw,vers=3.1.1,nobrl", false, "cifs mounted with nobrl"},
        // Lustre: flock across clients only when mounted so.
        {kLustre, "71 29 0:49 / /lustre rw - lustre mgs@tcp:/fs rw,flock", true, "lustre mounted with flock"},
        {kLustre, "71 29 0:49 / /lustre rw - lustre mgs@tcp:/fs rw,localflock", false,
         "lustre mounted with localflock"},
        {kLustre, "71 29 0:49 / /lustre rw - lustre mgs@tcp:/fs rw", false, "lustre without flock"},
        {kCeph, "72 29 0:50 / /ceph rw - ceph 10.0.0.3:/ rw,name=farm", true, "ceph"},
        // Not in the table: refused.
        {k9p, "73 29 0:51 / /mnt/host rw - 9p hostshare rw,trans=virtio", false, "9p"},
    };
    for (const Case& c : cases) {
        std::optional<MountLine> m = parseMountLine(c.line);
        ASSERT_TRUE(m) << c.line;
        const ShareLocks judged = judgeShare(c.magic, *m);
        EXPECT_EQ(judged.carried, c.carried) << c.line;
        EXPECT_EQ(judged.name, c.name) << c.line;
    }
    // A file system whose line was not found is named by its magic number.
    EXPECT_EQ(judgeShare(k9p, MountLine{}).name, "type 0x01021997");
    EXPECT_FALSE(judgeShare(kFuse, MountLine{}).carried);
    EXPECT_TRUE(judgeShare(kExt4, MountLine{}).carried);
}

TEST(ShareLocksTest, MountLineFields) {
    // Optional fields before the dash, escaped spaces and tabs in the paths.
    std::optional<MountLine> m = parseMountLine(
        "36 35 98:0 /mnt\\0401 /mnt/two\\011words rw,noatime master:1 shared:7 - ext3 /dev/root rw,errors=continue\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->major, 98u);
    EXPECT_EQ(m->minor, 0u);
    EXPECT_EQ(m->root, "/mnt 1");
    EXPECT_EQ(m->mountPoint, "/mnt/two\twords");
    EXPECT_EQ(m->mountOptions, "rw,noatime");
    EXPECT_EQ(m->type, "ext3");
    EXPECT_EQ(m->source, "/dev/root");
    EXPECT_EQ(m->superOptions, "rw,errors=continue");
    // No optional fields; no super options; a backslash not before three
    // octal digits stays.
    m = parseMountLine("1 0 0:1 / /a\\9x rw - tmpfs none");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->mountPoint, "/a\\9x");
    EXPECT_EQ(m->superOptions, "");
    for (const char* bad : {"", "36 35 98:0 / / rw", "36 35 98:0 / / rw - ext4", "x 35 98:0 / / rw - ext4 d o",
                            "36 35 980 / / rw - ext4 d o", "36 35 98: / / rw - ext4 d o"})
        EXPECT_FALSE(parseMountLine(bad)) << bad;
}

TEST(ShareLocksTest, RefusalNamesTheFileSystemAndTheReadme) {
    MountLine sshfs;
    sshfs.type = "fuse.sshfs";
    EXPECT_EQ(unsharedLocksText("/srv/sea", judgeShare(kFuse, sshfs)),
              "\"/srv/sea\" is on fuse.sshfs, whose locks do not reach other machines: two bakes could write it at "
              "once (see the README, \"Farm bakes\", shares); --unshared-locks bakes there anyway");
    EXPECT_NE(unsharedLocksText("/srv/sea", judgeShare(k9p, MountLine{})).find("not known to carry locks"),
              std::string::npos);
}

}  // namespace
}  // namespace pelagon::bake
