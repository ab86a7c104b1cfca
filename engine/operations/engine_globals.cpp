/*
 * Holds the engine's global pointers and controls their lifetime. Creation fills only pointers
 * that are null, and deletion runs in the reverse order and sets each back to null, so either call
 * may be repeated and creation may follow a deletion.
 */
#include "engine/operations/engine_globals.h"

#include "engine/builder/gp_command_builder.h"
#include "engine/keysets/aes_keyset_store.h"
#include "engine/keysets/keyset_store.h"
#include "engine/scp/gp_scp02.h"
#include "engine/scp/gp_scp03.h"
#include "engine/settings/card_manager_config.h"
#include "engine/settings/security_channel_config.h"

CardManagerConfig *g_pCardManagerConfig = nullptr;
KeySetStore *g_pKeySetStore = nullptr;
AESKeySetStore *g_pAESKeySetStore = nullptr;
SecurityChannelConfig *g_pSecurityChannelConfig = nullptr;
GPSCP02 *g_pGPSCP02 = nullptr;
GPSCP03 *g_pGPSCP03 = nullptr;
GPCommandBuilder *g_pCommandBuilder = nullptr;

namespace {
template <typename T> void createOnce(T *&p)
{
    if (!p)
        p = new T();
}
template <typename T> void destroy(T *&p)
{
    delete p;
    p = nullptr;
}
} // namespace

void CreateEngineGlobals()
{
    createOnce(g_pCardManagerConfig);
    createOnce(g_pKeySetStore);
    createOnce(g_pAESKeySetStore);
    createOnce(g_pSecurityChannelConfig);
    createOnce(g_pGPSCP02);
    createOnce(g_pGPSCP03);
    createOnce(g_pCommandBuilder);
    // Runs on every call, so a repeated creation also puts an existing builder back on the SCP02
    // channel.
    g_pCommandBuilder->SetSecurityChannel(g_pGPSCP02);
}

void DeleteEngineGlobals()
{
    // The builder goes first because it was given a pointer to a channel.
    destroy(g_pCommandBuilder);
    destroy(g_pGPSCP03);
    destroy(g_pGPSCP02);
    destroy(g_pSecurityChannelConfig);
    destroy(g_pAESKeySetStore);
    destroy(g_pKeySetStore);
    destroy(g_pCardManagerConfig);
}
