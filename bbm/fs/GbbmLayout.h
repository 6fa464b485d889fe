// The block layout of the GBBM replacement schemes: the user block area (UBA) below a reserved
// block area (RBA) that ends at the device's last block, the locked and unlocked areas inside
// the UBA, and per DUT the partition-control (PCB) blocks and a replacement for every listed bad
// block: locked-area blocks from the device end downward, unlocked-area blocks from the RBA
// start upward, the two runs never meeting.
#pragma once

#include "BadBlockMgr.h"
#include "platform/Types.h"

#include <functional>
#include <string>

namespace gbbm {

inline constexpr char kOptUnlockedStart[] = "Unlocked area: Start block";

// Fails one DUT through the host with an event-log text (the scheme's DutFail); true = no socket left.
using DutFailFn = std::function<bool(u32 dut, const char* text)>;

struct Areas {
    u32 rbaStart = 0;       // "RBA area: Start block"
    u32 rbaBlocks = 0;      // "RBA area: Number of blocks"
    u32 ubaStart = 0;       // "UBA area: Start block": the physical block of user block 0
    u32 userBlocks = 0;     // logical blocks of user data
    u32 unlockedStart = 0;  // "Unlocked area: Start block": the blocks below it are the locked area

    // The options read before the base initialisation: the unlocked area's start and the RBA size,
    // which must hold the `pcbBlocks` PCB blocks; the scheme's bad-block limit becomes RBA blocks
    // - `pcbBlocks`.
    void LimitsRead(BadBlockMgr& mgr, u32 pcbBlocks, const char* file);
    // The RBA and UBA starts, each followed by its event-log line.
    void AreasRead(BadBlockMgr& mgr, const char* file);
    void UnlockedPost(FlashProgAPI* api) const;
    // The layout checks (553 with their texts), then the user block count: the image holds the
    // user blocks followed by UBA start + RBA blocks more.
    void Check(const BadBlockMgr& mgr, const char* file);
    // The physical block of user block `logical` (past the RBA when the UBA would run into it);
    // raises 553 "effective block number exceeds device size" past the device.
    u32 UserBlock(const BadBlockMgr& mgr, u32 logical, const char* file) const;
    bool Locked(u32 block) const { return block < unlockedStart; }
    bool Unlocked(u32 block) const { return block >= unlockedStart && block < rbaStart; }
};

// How many PCB blocks a scheme takes from each end of the RBA.
struct PcbCounts {
    u32 down;        // from the device's last block downward
    u32 up;          // from the RBA start upward
    u32 lockedFrom;  // listed blocks below it get no replacement (0: every block has one)
};
constexpr u32 kMostDown = 2;
constexpr u32 kMostUp = 4;

// One DUT's PCB blocks, in the order they are chosen.
struct PcbBlocks {
    u32 down[kMostDown];
    u32 up[kMostUp];
};

// The PCB blocks of one DUT and the replacement of each of its `listed` bad blocks (into the
// entry's second word). False when the upward and downward runs meet.
bool ReplacementWalk(BadBlockMgr::BadBlkTable* list, u32 listed, const Areas& areas, u32 devBlocks,
                     const PcbCounts& counts, PcbBlocks& pcb);

// CalculateReplacementBlks of the GBBM schemes, DUT by DUT: a DUT whose list outgrows the
// bad-block limit is failed ("Reserved block array too small, ...") and gets nothing; every
// other gets its PCB blocks and replacements, and with `trace` the debug line of its first upward
// (third chosen) and first downward PCB block. The runs meeting raise 552 "RBA table overflow" at
// `line` of `file`. True = a failure left no socket.
bool ReplacementsChoose(BadBlockMgr& mgr, const Areas& areas, const PcbCounts& counts,
                        PcbBlocks (&pcb)[MAX_SOCKET_NUM], bool trace, const DutFailFn& fail, u16 line,
                        const char* file);

// Every DUT's physical block for user block `logical`: its replacement where it is listed.
void UserBlockTranslate(const BadBlockMgr& mgr, const Areas& areas, u32 logical, u32 physical[MAX_SOCKET_NUM],
                        const char* file);

// Words programmed in a page: the spare too when the framework programs it or the block is a PCB block.
u32 WordsProg(const BadBlockMgr& mgr, const Areas& areas, u32 block);
// Words read in a page: the spare too when the framework programs it.
u32 WordsRead(const BadBlockMgr& mgr);

// The replacement of `block` on a DUT: its list entry's second word, or the block itself.
u32 Replacement(const BadBlockMgr& mgr, u32 dut, u32 block);

// "Map table is too small for %d blocks on DUT%d \n" for a DUT's listed count.
std::string MapTooSmallText(const BadBlockMgr& mgr, u32 dut);

} // namespace gbbm
