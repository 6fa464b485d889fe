// "Skip Bad Blocks": each image block goes, on each socket, to the next block that is not in
// that socket's bad-block list. Base of most skip-style, partition and table schemes.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    BBMgr_Skip(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Schemes that override one form of BlockNumTranslate bring the other in with
    // `using BBMgr_Skip::BlockNumTranslate;`.
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    ~BBMgr_Skip() override;

    // Added after the destructor: skip translation from `start`, raising 40 for any DUT that
    // runs past the device end, active or not.
    virtual void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start);

protected:
    // For schemes that place extra blocks beside the image: every DUT on which the skip
    // translation of `lastValue` (the last image block's value) reaches `limit` has no room for
    // the image. Each such DUT that is still active is failed with the too-many-bad-blocks
    // report; `noRoomDuts` gets all of them. Returns true when no socket is left.
    bool DutsWithoutRoomFail(u32 lastValue, u32 limit, u8& noRoomDuts);
};
