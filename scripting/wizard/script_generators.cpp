/*
 * Composes script text fragments, one per public function. A generator chains lines into a
 * Fragment and hands the result to the caller's string with Into as its last step. Small helpers
 * format bytes, quoted hex values, key sizes and whole statements, so the same statement reads
 * alike in every fragment that uses it. The three opening generators create the card, the channel
 * object and gpsd; the load, install and put fragments only refer to gpsd, so in a script they
 * have to come after an opening one. The fragments also share the script variable rsp, which each
 * print line reads straight after the call that sets it.
 */
#include "scripting/wizard/script_generators.h"

#include <cstdio>

namespace {

// Collects the lines of one fragment.
class Fragment
{
public:
    // Returns the fragment itself so that calls can be chained. The tab and the line end are added
    // once per call, so text holding its own line break would leave the second line without a tab;
    // values avoid this by going through EscapeScriptLiteral first.
    Fragment &Line(std::string_view text)
    {
        m_text += '\t';
        m_text += text;
        m_text += "\r\n";
        return *this;
    }
    Fragment &Empty()
    {
        m_text += "\r\n";
        return *this;
    }
    // Replaces output with the fragment.
    int Into(std::string &output)
    {
        // Moving empties the builder's hold on its text, so this must be the last call on a
        // fragment. Since output is first touched here, a generator's string_view arguments may
        // even point into the old content of output: they have been copied into m_text by now.
        output = std::move(m_text);
        return 0;
    }

private:
    std::string m_text;
};

// A string_view cannot be joined to a literal with +, so the concatenations below start from this
// copy.
std::string Str(std::string_view v)
{
    return std::string(v);
}

// "0x%02X"
std::string Byte(uint8_t b)
{
    // Four characters and the terminator need 5 of the 8 bytes; 0x0A gives "0x0A", always with two
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// new ByteString("<value>",HEX)
std::string HexString(std::string_view value)
{
    // An empty value still gives a complete expression, new ByteString("",HEX), which is how
    // optional parameters and tokens appear in the load and install fragments.
    return "new ByteString(\"" + EscapeScriptLiteral(value) + "\",HEX)";
}

std::string KeySize(std::string_view hex)
{
    // The division comes first, so an odd last digit is dropped: 32 characters give 16 bytes and
    // "128", 33 give "128" too, and 48 give "192". Every character counts, so separators inside
    // the hex text would enlarge the size.
    return std::to_string(hex.size() / 2 * 8);
}

const char *LevelName(int level)
{
    switch (level) {
    case 1:
        return "SECURITY_LEVEL_CMAC";
    case 3:
        return "SECURITY_LEVEL_CMAC_ENCRYPTION";
    default:
        return "SECURITY_LEVEL_NONE";
    }
}

const char *DiversifyName(int mode)
{
    switch (mode) {
    case 1:
        return "GPScp02.DIVERSIFY_MODE_CPG202";
    case 2:
        return "GPScp02.DIVERSIFY_MODE_CPG212";
    default:
        return "GPScp02.DIVERSIFY_MODE_NON";
    }
}

// Lines 1 to 3 and the channel's heading and construction (4 to 6).
void OpenHead(Fragment &f, const char *scpTitle, const char *scpVar)
{
    f.Line("//new card").Line("card = new Card;").Empty();
    f.Line(scpTitle).Line(std::string("var ") + scpVar).Empty();
}

// Lines 11 to 28: security domain, optional AID, channel, reset, optional select, opening.
void OpenTail(Fragment &f, uint8_t selectFlag, std::string_view sdAid, const char *scpName,
              uint8_t keyVersion, int level)
{
    // The leading empty line closes the key section that the caller has just written. The
    // declaration of gpsd has to come before everything below, because the AID, the channel, the
    // reset and the select all go through it.
    f.Empty().Line("//Security Domain").Line("var gpsd = new GPSecurityDomain;").Empty();
    if (!sdAid.empty())
        f.Line("//Set Security Domain Aid").Line("gpsd.aid = " + HexString(sdAid) + ";").Empty();
    f.Line("//Set Secure Channel")
        .Line(std::string("gpsd.secureChannel = ") + scpName + ";")
        .Empty();
    f.Line("//Card reset").Line("atr = gpsd.card.reset(Card.RESET_COLD);").Empty();
    // The form of the select call depends on the same test as the AID block above: without an AID
    // it passes only the status list, with one it passes two false arguments first. Change both
    // conditions together.
    if (selectFlag != 0)
        f.Line("//Select")
            .Line(sdAid.empty() ? "gpsd.select([0x9000]);" : "gpsd.select(false,false,[0x9000]);")
            .Empty();
    // With level 3 and key version 0x20 the line reads
    // gpsd.openSecureChannel(SecureChannel.SECURITY_LEVEL_CMAC_ENCRYPTION,0x20); and it ends the
    // opening fragment.
    f.Line("//Open secure channel")
        .Line(std::string("gpsd.openSecureChannel(SecureChannel.") + LevelName(level) + "," +
              Byte(keyVersion) + ");");
}

// The three names are fixed text repeated elsewhere: in ThreeKeysSized, in the setter lines of the
// opening generators and in the key array of PutThreeKeySet. Renaming one here means renaming it
// in all of them.
void ThreeKeyVars(Fragment &f)
{
    f.Line("var keyEnc = new Key();")
        .Line("var keyMac = new Key();")
        .Line("var keyDek = new Key();");
}

// "<var>.setComponent(Key.<type>,new ByteString("<value>",HEX));"
std::string Component(std::string_view var, std::string_view type, std::string_view value)
{
    return Str(var) + ".setComponent(Key." + Str(type) + "," + HexString(value) + ");";
}

std::string SetSize(std::string_view var, const std::string &size)
{
    return Str(var) + ".setSize(" + size + ");";
}

// The component and size lines of the three keys of a key set.
void ThreeKeysSized(Fragment &f, const char *type, std::string_view enc, std::string_view mac,
                    std::string_view dek)
{
    f.Line(Component("keyEnc", type, enc)).Line(SetSize("keyEnc", KeySize(enc)));
    f.Line(Component("keyMac", type, mac)).Line(SetSize("keyMac", KeySize(mac)));
    f.Line(Component("keyDek", type, dek)).Line(SetSize("keyDek", KeySize(dek)));
}

// The put line of a key set: "rsp = gpsd.<method>(<old>,<new>,0x<id>,<keys>,[0x9000]);".
std::string PutKeySetLine(const char *method, int versionForm, uint8_t oldVersion,
                          uint8_t newVersion, uint8_t firstKeyId, const std::string &keys)
{
    // This is a script expression, not a value known here: it is evaluated when the script runs
    // and gives the key version of the channel then set on gpsd.
    const std::string current = "gpsd.secureChannel.keyVersion";
    std::string versions;
    // Form 0 names the current version twice and ignores both version arguments; form 1 ignores
    // only oldVersion. For form 1, newVersion 0x21 and firstKeyId 1 the arguments begin
    // gpsd.secureChannel.keyVersion,0x21,0x01. Any other form writes both bytes, for example
    // 0x00,0x21,0x01.
    if (versionForm == 0)
        versions = current + "," + current;
    else if (versionForm == 1)
        versions = current + "," + Byte(newVersion);
    else
        versions = Byte(oldVersion) + "," + Byte(newVersion);
    return std::string("rsp = gpsd.") + method + "(" + versions + "," + Byte(firstKeyId) + "," +
           keys + ",[0x9000]);";
}

std::string PrintRsp(std::string_view label)
{
    // The label goes into the script literal without escaping, so callers must pass fixed text
    // free of quotes and backslashes. "Load" gives Print("Load rsp : " + rsp.toString(HEX));
    return "Print(\"" + Str(label) + " rsp : \" + rsp.toString(HEX));";
}

// In contrast to PutKeySetLine, both versions are always written as bytes, so the caller has to
// supply the current one itself. The variable in var must have been declared and filled by earlier
// lines.
std::string PutKeyLine(uint8_t currentVersion, uint8_t newVersion, uint8_t keyIndex,
                       std::string_view var)
{
    return "rsp = gpsd.putKey(" + Byte(currentVersion) + "," + Byte(newVersion) + "," +
           Byte(keyIndex) + "," + Str(var) + ",[0x9000]);";
}

const char *KindName(int kind)
{
    static const char *const names[] = {"Token", "Receipt", "DAP", "CLFDB"};
    // The range test runs before the table is read, so a negative or too large kind never indexes
    // it. The bound 4 is the table length; a new kind needs an entry here and in KindVariable at
    // the same position, with both bounds raised.
    return kind >= 0 && kind < 4 ? names[kind] : "";
}

const char *KindVariable(int kind)
{
    static const char *const names[] = {"tokenKey", "receiptKey", "dapKey", "CLFDBKey"};
    return kind >= 0 && kind < 4 ? names[kind] : "";
}

// One symmetric key: heading, variable, size, component, put and print lines.
int PutSymmetricKey(const std::string &title, std::string_view var, const char *type,
                    uint8_t currentVersion, uint8_t newVersion, uint8_t keyIndex,
                    std::string_view key, std::string &output)
{
    Fragment f;
    f.Line("//Set " + title + " Key")
        .Line("var " + Str(var) + " = new Key;")
        .Line(SetSize(var, KeySize(key)))
        .Line(Component(var, type, key))
        .Empty()
        .Line("//Put " + title + " Key")
        .Line(PutKeyLine(currentVersion, newVersion, keyIndex, var))
        .Line(PrintRsp("Put " + title + " Key"));
    return f.Into(output);
}

} // namespace

// Works in a single pass over the input, so the backslashes it adds are not escaped again. A path
// C:\app.cap becomes C:\\app.cap. Single quotes stay as they are, because the generators write
// values between double quotes only.
std::string EscapeScriptLiteral(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for less
        // than 0x20. The unsigned copy keeps them out of it, so UTF-8 text in a path comes through
        // unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // Four characters and the terminator fit into 8 bytes; 0x1B becomes \x1B.
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02X", c);
                out += esc;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

// Opens the channel from one base key: the script receives the KMC and a diversification mode
// instead of three separate keys. Mode 1 ends the setBaseKey line with
// GPScp02.DIVERSIFY_MODE_CPG202.
int GenScriptOpenScp02Kmc(uint8_t selectFlag, std::string_view sdAid, uint8_t keyVersion,
                          int diversifyMode, std::string_view kmc, int securityLevel,
                          std::string &output)
{
    Fragment f;
    OpenHead(f, "//GP SCP02", "scp02 = new GPScp02();");
    f.Line("//Set KMC")
        .Line("var keyKMC = new Key();")
        .Line(Component("keyKMC", "DES", kmc))
        .Line(std::string("scp02.setBaseKey(keyKMC,") + DiversifyName(diversifyMode) + ");");
    OpenTail(f, selectFlag, sdAid, "scp02", keyVersion, securityLevel);
    return f.Into(output);
}

// Opens the channel with the three keys given separately, so no diversification mode is written.
// Each key is handed over by its own setter, and all of them come before OpenTail, which assigns
// scp02 to the security domain and opens the channel.
int GenScriptOpenScp02Keys(uint8_t selectFlag, std::string_view sdAid, uint8_t keyVersion,
                           std::string_view enc, std::string_view mac, std::string_view dek,
                           int securityLevel, std::string &output)
{
    Fragment f;
    OpenHead(f, "//GP SCP02", "scp02 = new GPScp02();");
    f.Line("//Set KMC");
    ThreeKeyVars(f);
    f.Line(Component("keyEnc", "DES", enc))
        .Line(Component("keyMac", "DES", mac))
        .Line(Component("keyDek", "DES", dek))
        .Line("scp02.setEncKey(keyEnc)")
        .Line("scp02.setMacKey(keyMac)")
        .Line("scp02.setDekKey(keyDek)");
    OpenTail(f, selectFlag, sdAid, "scp02", keyVersion, securityLevel);
    return f.Into(output);
}

// Differs from the SCP02 key form in two ways: size lines follow the AES components, and a single
// setKey call takes all three keys. Their order in that call, enc, mac, dek, must stay in step
// with the meaning of the arguments.
int GenScriptOpenScp03(uint8_t selectFlag, std::string_view sdAid, uint8_t keyVersion,
                       std::string_view enc, std::string_view mac, std::string_view dek,
                       int securityLevel, std::string &output)
{
    Fragment f;
    OpenHead(f, "//GP SCP03", "scp03 = new GPScp03();");
    f.Line("//Set KMC");
    ThreeKeyVars(f);
    ThreeKeysSized(f, "AES", enc, mac, dek);
    f.Line("scp03.setKey(keyEnc,keyMac,keyDek);");
    OpenTail(f, selectFlag, sdAid, "scp03", keyVersion, securityLevel);
    return f.Into(output);
}

int GenScriptLoad(int loadMode, uint8_t deleteSame, std::string_view filePath,
                  std::string_view elfAid, std::string_view sdAid, std::string_view loadParameters,
                  std::string_view loadToken, std::string &output)
{
    Fragment f;
    // The optional delete comes first, so that the old load file is addressed before the new one
    // is announced. Its status list holds 0x6A88 beside 0x9000, while the install and load calls
    // list 0x9000 alone.
    if (deleteSame != 0)
        f.Line("//Delete Same ELF AID")
            .Line("rsp = gpsd.deleteAID(" + HexString(elfAid) + ",true,[0x9000,0x6A88]);")
            .Line(PrintRsp("Delete Same ELF AID"))
            .Empty();
    // The values are assigned to script variables first and the call names only the variables, so
    // their names must match on both sides. The hash is written as an empty ByteString, as no
    // argument supplies one.
    f.Line("//Install For Load")
        .Line("elfAid = " + HexString(elfAid) + ";")
        .Line("sdAid = " + HexString(sdAid) + ";")
        .Line("dbHash = new ByteString(\"\",HEX);")
        .Line("installParam = " + HexString(loadParameters) + ";")
        .Line("installToken = " + HexString(loadToken) + ";")
        .Line("rsp = gpsd.installForLoad(elfAid,sdAid,dbHash,installParam,installToken,[0x9000]);")
        .Line(PrintRsp("Install For Load"))
        .Empty();
    const std::string pathLine = "filePath = \"" + EscapeScriptLiteral(filePath) + "\";";
    // The two branches differ in what the load call receives: mode 0 opens and reads the file in
    // the script and passes fileData, other modes pass filePath itself to loadByName. Both use the
    // same escaped path line and both set rsp, which is why one print line after them serves for
    // either.
    if (loadMode == 0)
        f.Line("//Read CAP File")
            .Line("var file = new File();")
            .Line(pathLine)
            .Line("file.fileOpen(filePath,File.BINARY_READ_MODE_OPEN);")
            .Line("var fileData = file.fileRead();")
            .Empty()
            .Line("//Load by Applet File Data")
            .Line("rsp = gpsd.load(fileData,[0x9000]);");
    else
        f.Line("//Applet File Path")
            .Line(pathLine)
            .Empty()
            .Line("//Load by Applet File Path")
            .Line("rsp = gpsd.loadByName(filePath,[0x9000]);");
    f.Line(PrintRsp("Load"));
    return f.Into(output);
}

int GenScriptInstall(std::string_view elfAid, std::string_view moduleAid,
                     std::string_view applicationAid, std::string_view privileges,
                     std::string_view installParameters, std::string_view installToken,
                     uint8_t makeSelectable, uint8_t deleteSame, std::string &output)
{
    Fragment f;
    // The delete names the application AID, not the load file, and must stand before the install
    // that uses the same AID. Its call has no true argument, unlike the delete in GenScriptLoad.
    if (deleteSame != 0)
        f.Line("//Delete Same App AID")
            .Line("rsp = gpsd.deleteAID(" + HexString(applicationAid) + ",[0x9000,0x6A88]);")
            .Line(PrintRsp("Delete Same App AID"))
            .Empty();
    // Assigns every value the install call uses, including elfAid, so the fragment does not depend
    // on variables left by a load fragment. Any nonzero makeSelectable becomes the script's true,
    // not the number.
    f.Line("//Install For Install")
        .Line("elfAid = " + HexString(elfAid) + ";")
        .Line("elmAid = " + HexString(moduleAid) + ";")
        .Line("appAid = " + HexString(applicationAid) + ";")
        .Line("privileges = " + HexString(privileges) + ";")
        .Line("installParam = " + HexString(installParameters) + ";")
        .Line("installToken = " + HexString(installToken) + ";")
        .Line(makeSelectable != 0 ? "isMakeSelectable = true;" : "isMakeSelectable = false;")
        .Empty()
        .Line("//Install for install")
        .Line("rsp = gpsd.installForInstall(elfAid,elmAid,appAid,privileges,installParam,"
              "installToken,isMakeSelectable,[0x9000]);")
        .Line(PrintRsp("Install for install"));
    return f.Into(output);
}

int GenScriptPutScp02Kmc(int versionForm, uint8_t oldVersion, uint8_t newVersion,
                         uint8_t firstKeyId, int diversifyMode, std::string_view kmc,
                         std::string &output)
{
    // The last text handed to PutKeySetLine holds two script arguments, the key and the mode,
    // joined by a comma. With mode 2 the call therefore ends in
    // keyKMC,GPScp02.DIVERSIFY_MODE_CPG212,[0x9000]); after the versions and the key id.
    Fragment f;
    f.Line("//Set SCP02 KMC Key (Disperse Mode)")
        .Line("var keyKMC = new Key;")
        .Line("keyKMC.setType(Key.SECRET);")
        .Line("keyKMC.setSubType(Key.DES)")
        .Line("keyKMC.setSize(128);")
        .Line(Component("keyKMC", "DES", kmc))
        .Empty()
        .Line("//Put SCP02 KMC")
        .Line(PutKeySetLine("putKMCSCP02", versionForm, oldVersion, newVersion, firstKeyId,
                            std::string("keyKMC,") + DiversifyName(diversifyMode)))
        .Line(PrintRsp("Put SCP02 KMC Key"));
    return f.Into(output);
}

namespace {

// The three-key forms of the SCP02 and SCP03 key sets.
int PutThreeKeySet(const char *title, const char *type, const char *putTitle, const char *method,
                   const char *printLabel, int versionForm, uint8_t oldVersion, uint8_t newVersion,
                   uint8_t firstKeyId, std::string_view enc, std::string_view mac,
                   std::string_view dek, std::string &output)
{
    Fragment f;
    f.Line(title);
    ThreeKeyVars(f);
    ThreeKeysSized(f, type, enc, mac, dek);
    f.Empty()
        .Line(putTitle)
        .Line(PutKeySetLine(method, versionForm, oldVersion, newVersion, firstKeyId,
                            "[keyEnc,keyMac,keyDek]"))
        .Line(PrintRsp(printLabel));
    return f.Into(output);
}

} // namespace

int GenScriptPutScp02Keys(int versionForm, uint8_t oldVersion, uint8_t newVersion,
                          uint8_t firstKeyId, std::string_view enc, std::string_view mac,
                          std::string_view dek, std::string &output)
{
    // Uses the same script method as GenScriptPutScp02Kmc, but passes an array of three keys where
    // that one passes a base key and a mode.
    return PutThreeKeySet("//Set SCP02 KMC Key (Specify Mode)", "DES", "//Put SCP02 KMC",
                          "putKMCSCP02", "Put SCP02 KMC Key", versionForm, oldVersion, newVersion,
                          firstKeyId, enc, mac, dek, output);
}

int GenScriptPutScp03Keys(int versionForm, uint8_t oldVersion, uint8_t newVersion,
                          uint8_t firstKeyId, std::string_view enc, std::string_view mac,
                          std::string_view dek, std::string &output)
{
    return PutThreeKeySet("//Set SCP03 KMC Key", "AES", "//Put SCP03 KMC", "putKMCSCP03",
                          "Put SCP03 KMC Key", versionForm, oldVersion, newVersion, firstKeyId, enc,
                          mac, dek, output);
}

int GenScriptPutManagementSymKey(int kind, int keyType, uint8_t currentVersion, uint8_t newVersion,
                                 uint8_t keyIndex, std::string_view key, std::string &output)
{
    // The type text serves twice, in the title and as the Key member of the component. Kind 2 with
    // key type 1 gives the title "DAP AES", the variable dapKey and the component Key.AES.
    const char *type = keyType == 0 ? "DES" : keyType == 1 ? "AES" : "";
    return PutSymmetricKey(std::string(KindName(kind)) + " " + type, KindVariable(kind), type,
                           currentVersion, newVersion, keyIndex, key, output);
}

int GenScriptPutManagementRsaKey(int kind, uint8_t currentVersion, uint8_t newVersion,
                                 uint8_t keyIndex, std::string_view modulus,
                                 std::string_view exponent, std::string &output)
{
    // The CLFDB key is never an RSA key.
    const std::string name = kind >= 0 && kind <= 2 ? KindName(kind) : "";
    // The upper limit is 2 here although KindVariable knows kind 3, and it must match the limit
    // used for the name, or heading and variable would disagree.
    const std::string var = kind >= 0 && kind <= 2 ? KindVariable(kind) : "";
    const std::string title = name + " RSA";
    Fragment f;
    // Kind 1, the receipt key, is declared private and the others public. The size comes from the
    // modulus alone: 256 hex characters give setSize(1024), whatever the length of the exponent.
    f.Line("//Set " + title + " Key")
        .Line("var " + var + " = new Key;")
        .Line(var + (kind == 1 ? ".setType(Key.PRIVATE);" : ".setType(Key.PUBLIC);"))
        .Line(var + ".setSubType(Key.RSA);")
        .Line(SetSize(var, KeySize(modulus)))
        .Line(Component(var, "MODULUS", modulus))
        .Line(Component(var, "EXPONENT", exponent))
        .Empty()
        .Line("//Put " + title + " Key")
        .Line(PutKeyLine(currentVersion, newVersion, keyIndex, var))
        .Line(PrintRsp("Put " + title + " Key"));
    return f.Into(output);
}

int GenScriptPutDesKey(uint8_t currentVersion, uint8_t newVersion, uint8_t keyIndex,
                       std::string_view key, std::string &output)
{
    return PutSymmetricKey("DES", "desKey", "DES", currentVersion, newVersion, keyIndex, key,
                           output);
}

int GenScriptPutAesKey(uint8_t currentVersion, uint8_t newVersion, uint8_t keyIndex,
                       std::string_view key, std::string &output)
{
    return PutSymmetricKey("AES", "aesKey", "AES", currentVersion, newVersion, keyIndex, key,
                           output);
}

int GenScriptPutRsaKey(uint8_t privateFlag, uint8_t currentVersion, uint8_t newVersion,
                       uint8_t keyIndex, std::string_view modulus, std::string_view exponent,
                       std::string &output)
{
    // privateFlag changes only the setType line; the exponent is written under the same component
    // name in both cases, so the caller must pass the one that belongs to the chosen type.
    Fragment f;
    f.Line("//Set RSA Key (Modulus And Exponent Mode)")
        .Line("var keyRSA = new Key;")
        .Line(privateFlag != 0 ? "keyRSA.setType(Key.PRIVATE);" : "keyRSA.setType(Key.PUBLIC);")
        .Line("keyRSA.setSubType(Key.RSA)")
        .Line(SetSize("keyRSA", KeySize(modulus)))
        .Line(Component("keyRSA", "MODULUS", modulus))
        .Line(Component("keyRSA", "EXPONENT", exponent))
        .Empty()
        .Line("//Put RSA Key")
        .Line(PutKeyLine(currentVersion, newVersion, keyIndex, "keyRSA"))
        .Line(PrintRsp("Put RSA Key"));
    return f.Into(output);
}

int GenScriptPutRsaCrtKey(uint8_t currentVersion, uint8_t newVersion, uint8_t keyIndex,
                          std::string_view p, std::string_view q, std::string_view pq,
                          std::string_view dp, std::string_view dq, std::string &output)
{
    Fragment f;
    // The size set is that of the whole key, not of P. P's hex characters times 4 are its bits,
    // and the modulus has twice as many when Q is equally long: 128 characters mean a 512-bit
    // prime and setSize(1024). KeySize(p) would give half of that.
    f.Line("//Set RSA Key (CRT Mode)")
        .Line("var keyRSA = new Key;")
        .Line("keyRSA.setType(Key.PRIVATE);")
        .Line("keyRSA.setSubType(Key.RSACRT)")
        .Line(SetSize("keyRSA", std::to_string(p.size() * 8)))
        .Line(Component("keyRSA", "CRT_P", p))
        .Line(Component("keyRSA", "CRT_Q", q))
        .Line(Component("keyRSA", "CRT_PQ", pq))
        .Line(Component("keyRSA", "CRT_DP1", dp))
        .Line(Component("keyRSA", "CRT_DQ1", dq))
        .Empty()
        .Line("//Put RSA Key")
        .Line(PutKeyLine(currentVersion, newVersion, keyIndex, "keyRSA"))
        .Line(PrintRsp("Put RSA Key"));
    return f.Into(output);
}
