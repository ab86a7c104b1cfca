#pragma once
// The engine's global objects. The card operations are free functions over them; the application
// creates them once the main window exists and deletes them with it. Used from the GUI thread and
// from card-operation workers, one operation at a time.

class CardManagerConfig;
class KeySetStore;
class AESKeySetStore;
class SecurityChannelConfig;
class GPSCP02;
class GPSCP03;
class GPCommandBuilder;

extern CardManagerConfig *g_pCardManagerConfig;
extern KeySetStore *g_pKeySetStore;
extern AESKeySetStore *g_pAESKeySetStore;
extern SecurityChannelConfig *g_pSecurityChannelConfig;
extern GPSCP02 *g_pGPSCP02;
extern GPSCP03 *g_pGPSCP03;
extern GPCommandBuilder *g_pCommandBuilder;

// Creates the seven objects in this order (settings, stores, channels, builder) on SysConfig.ini
// and makes the SCP02 channel the builder's current one. Objects that exist already are kept.
void CreateEngineGlobals();
// Deletes them and sets the pointers to null.
void DeleteEngineGlobals();
