/*
 * Checks the generators that write script fragments for card management by comparing their whole
 * output with expected lines. Each table row holds a name, a call with its arguments bound, and
 * the expected lines without their tab and line end. GoldenTest makes the call, lets Lines add the
 * tabs and line ends, and compares the two texts byte for byte. Helpers build the parts that rows
 * share, so a change to one of them alters the expectation of many rows. The single tests at the
 * end cover the line form, long values and escaping with literals of their own.
 */
#include "scripting/wizard/script_generators.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The fragment of these lines: TAB, text, CR LF; an empty entry is CR LF alone.
std::string Lines(const std::vector<std::string> &lines)
{
    std::string out;
    // {"a", ""} becomes TAB a CR LF CR LF: an empty entry gets no tab.
    for (const std::string &l : lines)
        out += l.empty() ? "\r\n" : "\t" + l + "\r\n";
    return out;
}

// One row of a table. The lines are kept bare so that the tables stay readable; Lines adds the tab
// and the line end when the row is compared.
struct GoldenCase
{
    const char *name;
    // Takes only the output string, so generators with different parameter lists fit into one
    // table; the other arguments are bound in the lambda.
    std::function<int(std::string &)> generate;
    std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the object.
void PrintTo(const GoldenCase &c, std::ostream *os)
{
    *os << c.name;
}

// 32 hex digits, so 16 bytes; this is why the rows using it alone expect a key size of 128 bits.
const std::string kKey = "404142434445464748494A4B4C4D4E4F";
const std::string kAid = "A000000003000000";

// The lines shared by the open-channel fragments after their key lines.
std::vector<std::string> OpenTail(bool withAid, bool select, const std::string &scp,
                                  const std::string &openLine)
{
    // The leading empty entry is the blank line between the caller's key lines and this part.
    std::vector<std::string> l = {"", "//Security Domain", "var gpsd = new GPSecurityDomain;", ""};
    if (withAid)
        l.insert(l.end(), {"//Set Security Domain Aid",
                           "gpsd.aid = new ByteString(\"" + kAid + "\",HEX);", ""});
    // The channel object is assigned before the reset, and selecting and opening follow the reset;
    // the comparison pins this order.
    l.insert(l.end(), {"//Set Secure Channel", "gpsd.secureChannel = " + scp + ";", "",
                       "//Card reset", "atr = gpsd.card.reset(Card.RESET_COLD);", ""});
    // With an AID the expected select call has two extra arguments before the status list, without
    // one it has the list alone. When select is false the whole step is missing, its heading and
    // blank line included.
    if (select)
        l.insert(l.end(),
                 {"//Select",
                  withAid ? "gpsd.select(false,false,[0x9000]);" : "gpsd.select([0x9000]);", ""});
    l.insert(l.end(), {"//Open secure channel", openLine});
    return l;
}

// The first list is taken by value, so a shared list such as installLines can be extended for one
// row without changing it for the next.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The mode name is the only part that varies between the SCP02 rows with one base key. It is the
// bare constant name; the GPScp02 prefix is added here.
std::vector<std::string> Scp02KmcHead(const std::string &mode)
{
    return {"//new card",
            "card = new Card;",
            "",
            "//GP SCP02",
            "var scp02 = new GPScp02();",
            "",
            "//Set KMC",
            "var keyKMC = new Key();",
            "keyKMC.setComponent(Key.DES,new ByteString(\"" + kKey + "\",HEX));",
            "scp02.setBaseKey(keyKMC,GPScp02." + mode + ");"};
}

// Shared by the rows that pass 0x05: the number is written as two hex digits after the level
// constant.
const std::string kOpenNone05 = "gpsd.openSecureChannel(SecureChannel.SECURITY_LEVEL_NONE,0x05);";

// The rows differ in whether there is an AID, whether a select is written, the diversification
// mode and the level. The last argument picks the level constant: 1 gives CMAC and 3 gives
// CMAC_ENCRYPTION, while 0, 2 and 9 give NONE in the SCP02 rows.
std::vector<GoldenCase> OpenCases()
{
    const std::string mac20 = "gpsd.openSecureChannel(SecureChannel.SECURITY_LEVEL_CMAC,0x20);";
    const std::string enc30 =
        "gpsd.openSecureChannel(SecureChannel.SECURITY_LEVEL_CMAC_ENCRYPTION,0x30);";
    // The AES keys have 32, 48 and 64 digits. At four bits a digit they must come out as 128, 192
    // and 256, and using all three in one row shows that each key gets its own size.
    const std::string aes16 = "00112233445566778899AABBCCDDEEFF";
    const std::string aes24 = aes16 + "0011223344556677";
    const std::string aes32 = aes16 + aes16;
    // The lambdas capture by copy because the rows outlive this function and its local strings.
    // Modes 0, 1 and 2 give NON, CPG202 and CPG212; the row with mode 7 expects the fallback to
    // NON.
    return {
        {"Scp02KmcAidSelect",
         [=](std::string &o) { return GenScriptOpenScp02Kmc(1, kAid, 0x20, 0, kKey, 1, o); },
         Concat(Scp02KmcHead("DIVERSIFY_MODE_NON"), OpenTail(true, true, "scp02", mac20))},
        {"Scp02KmcNoAidSelectLevel2Version5",
         [=](std::string &o) { return GenScriptOpenScp02Kmc(1, "", 0x05, 1, kKey, 2, o); },
         Concat(Scp02KmcHead("DIVERSIFY_MODE_CPG202"),
                OpenTail(false, true, "scp02", kOpenNone05))},
        {"Scp02KmcNoAidNoSelect",
         [=](std::string &o) { return GenScriptOpenScp02Kmc(0, "", 0x05, 2, kKey, 0, o); },
         Concat(Scp02KmcHead("DIVERSIFY_MODE_CPG212"),
                OpenTail(false, false, "scp02", kOpenNone05))},
        {"Scp02KmcAidNoSelectModeOutOfRange",
         [=](std::string &o) { return GenScriptOpenScp02Kmc(0, kAid, 0x05, 7, kKey, 9, o); },
         Concat(Scp02KmcHead("DIVERSIFY_MODE_NON"), OpenTail(true, false, "scp02", kOpenNone05))},
        {"Scp02Keys",
         [=](std::string &o) {
             // Three different values show that each key lands in its own variable. M2 is not
             // valid hex and is still expected unchanged: the generator copies the text and does
             // not check it.
             return GenScriptOpenScp02Keys(1, kAid, 0x20, "E1", "M2", "D3", 1, o);
         },
         Concat({"//new card", "card = new Card;", "", "//GP SCP02", "var scp02 = new GPScp02();",
                 "", "//Set KMC", "var keyEnc = new Key();", "var keyMac = new Key();",
                 "var keyDek = new Key();",
                 "keyEnc.setComponent(Key.DES,new ByteString(\"E1\",HEX));",
                 "keyMac.setComponent(Key.DES,new ByteString(\"M2\",HEX));",
                 "keyDek.setComponent(Key.DES,new ByteString(\"D3\",HEX));",
                 "scp02.setEncKey(keyEnc)", "scp02.setMacKey(keyMac)", "scp02.setDekKey(keyDek)"},
                OpenTail(true, true, "scp02", mac20))},
        {"Scp03KeySizes",
         [=](std::string &o) { return GenScriptOpenScp03(0, "", 0x30, aes16, aes24, aes32, 3, o); },
         Concat({"//new card", "card = new Card;", "", "//GP SCP03", "var scp03 = new GPScp03();",
                 "", "//Set KMC", "var keyEnc = new Key();", "var keyMac = new Key();",
                 "var keyDek = new Key();",
                 "keyEnc.setComponent(Key.AES,new ByteString(\"" + aes16 + "\",HEX));",
                 "keyEnc.setSize(128);",
                 "keyMac.setComponent(Key.AES,new ByteString(\"" + aes24 + "\",HEX));",
                 "keyMac.setSize(192);",
                 "keyDek.setComponent(Key.AES,new ByteString(\"" + aes32 + "\",HEX));",
                 "keyDek.setSize(256);", "scp03.setKey(keyEnc,keyMac,keyDek);"},
                OpenTail(false, false, "scp03", enc30))},
    };
}

// Common to the three load rows. The empty hash and token still produce an assignment with an
// empty literal, so installForLoad finds all its variables set. The last entry is the blank line
// before the load part.
std::vector<std::string> InstallForLoadLines()
{
    return {"//Install For Load",
            "elfAid = new ByteString(\"A0000000620301\",HEX);",
            "sdAid = new ByteString(\"A000000003000000\",HEX);",
            "dbHash = new ByteString(\"\",HEX);",
            "installParam = new ByteString(\"C900\",HEX);",
            "installToken = new ByteString(\"\",HEX);",
            "rsp = gpsd.installForLoad(elfAid,sdAid,dbHash,installParam,installToken,[0x9000]);",
            "Print(\"Install For Load rsp : \" + rsp.toString(HEX));",
            ""};
}

std::vector<GoldenCase> LoadInstallCases()
{
    // The inner lambda must copy mode and del, since these parameters are gone once the outer call
    // returns. mode 0 reads the file and sends its data, while 1 and 7 both hand over the path;
    // del set to 1 puts a delete step in front.
    const auto load = [](int mode, uint8_t del) {
        return [=](std::string &o) {
            return GenScriptLoad(mode, del, "/caps/hello.cap", "A0000000620301", kAid, "C900", "",
                                 o);
        };
    };
    // The script opens and reads the file itself here and gives the content to load; byPath leaves
    // the file to loadByName and needs no File object.
    const std::vector<std::string> byData = {"//Read CAP File",
                                             "var file = new File();",
                                             "filePath = \"/caps/hello.cap\";",
                                             "file.fileOpen(filePath,File.BINARY_READ_MODE_OPEN);",
                                             "var fileData = file.fileRead();",
                                             "",
                                             "//Load by Applet File Data",
                                             "rsp = gpsd.load(fileData,[0x9000]);",
                                             "Print(\"Load rsp : \" + rsp.toString(HEX));"};
    const std::vector<std::string> byPath = {"//Applet File Path",
                                             "filePath = \"/caps/hello.cap\";",
                                             "",
                                             "//Load by Applet File Path",
                                             "rsp = gpsd.loadByName(filePath,[0x9000]);",
                                             "Print(\"Load rsp : \" + rsp.toString(HEX));"};
    // This call accepts 0x6A88 besides 0x9000, where the install and load calls accept 0x9000
    // alone. It also passes true after the AID, an argument that the delete of an application AID
    // below does not have.
    const std::vector<std::string> deleteElf = {
        "//Delete Same ELF AID",
        "rsp = gpsd.deleteAID(new ByteString(\"A0000000620301\",HEX),true,[0x9000,0x6A88]);",
        "Print(\"Delete Same ELF AID rsp : \" + rsp.toString(HEX));", ""};
    // A1, A2 and A3 differ so that an exchange of the package, module and application values would
    // show in the output.
    const auto install = [](uint8_t selectable, uint8_t del) {
        return [=](std::string &o) {
            return GenScriptInstall("A1", "A2", "A3", "00", "C900", "", selectable, del, o);
        };
    };
    // Ends before the isMakeSelectable line, the only one between here and installTail that
    // depends on the argument. The rows put it in between.
    const std::vector<std::string> installLines = {"//Install For Install",
                                                   "elfAid = new ByteString(\"A1\",HEX);",
                                                   "elmAid = new ByteString(\"A2\",HEX);",
                                                   "appAid = new ByteString(\"A3\",HEX);",
                                                   "privileges = new ByteString(\"00\",HEX);",
                                                   "installParam = new ByteString(\"C900\",HEX);",
                                                   "installToken = new ByteString(\"\",HEX);"};
    // The leading empty entry separates the variable lines from the call. The two adjacent
    // literals in the call join into one line of script.
    const std::vector<std::string> installTail = {
        "", "//Install for install",
        "rsp = gpsd.installForInstall(elfAid,elmAid,appAid,privileges,installParam,installToken,"
        "isMakeSelectable,[0x9000]);",
        "Print(\"Install for install rsp : \" + rsp.toString(HEX));"};
    // The nested Concat calls read from the inside out: the optional delete, then the values, then
    // the flag, then the call. The delete comes first because it has to remove the old copy before
    // the new one is loaded or installed.
    return {
        {"LoadByDataWithDelete", load(0, 1),
         Concat(Concat(deleteElf, InstallForLoadLines()), byData)},
        {"LoadByPath", load(1, 0), Concat(InstallForLoadLines(), byPath)},
        {"LoadOtherModeByPath", load(7, 0), Concat(InstallForLoadLines(), byPath)},
        {"InstallSelectableWithDelete", install(1, 1),
         Concat(Concat(Concat({"//Delete Same App AID",
                               "rsp = gpsd.deleteAID(new ByteString(\"A3\",HEX),[0x9000,0x6A88]);",
                               "Print(\"Delete Same App AID rsp : \" + rsp.toString(HEX));", ""},
                              installLines),
                       {"isMakeSelectable = true;"}),
                installTail)},
        {"InstallNotSelectable", install(0, 0),
         Concat(Concat(installLines, {"isMakeSelectable = false;"}), installTail)},
    };
}

// The part shared by the SCP02 and SCP03 rows with three separate keys; type is the constant name
// after "Key.", DES or AES.
std::vector<std::string> PutSetHead(const std::string &title, const std::string &type)
{
    std::vector<std::string> l = {title, "var keyEnc = new Key();", "var keyMac = new Key();",
                                  "var keyDek = new Key();"};
    // The three variables are declared together above, then each gets its value followed by its
    // size. The size is fixed at 128 because all of them use the 32-digit key.
    for (const char *k : {"keyEnc", "keyMac", "keyDek"}) {
        l.push_back(std::string(k) + ".setComponent(Key." + type + ",new ByteString(\"" + kKey +
                    "\",HEX));");
        l.push_back(std::string(k) + ".setSize(128);");
    }
    l.push_back("");
    return l;
}

std::vector<GoldenCase> KeySetCases()
{
    // The setSubType line has no semicolon because the generator writes none there; the script
    // engine accepts that, and adding one on either side alone would break the comparison.
    const std::vector<std::string> kmcHead = {"//Set SCP02 KMC Key (Disperse Mode)",
                                              "var keyKMC = new Key;",
                                              "keyKMC.setType(Key.SECRET);",
                                              "keyKMC.setSubType(Key.DES)",
                                              "keyKMC.setSize(128);",
                                              "keyKMC.setComponent(Key.DES,new ByteString(\"" +
                                                  kKey + "\",HEX));",
                                              "",
                                              "//Put SCP02 KMC"};
    const std::string kmcPrint = "Print(\"Put SCP02 KMC Key rsp : \" + rsp.toString(HEX));";
    // form picks the first two arguments of the put call. 0 writes the current key version twice,
    // 1 writes the current version and then 0x21, and 2 writes 0x00 and 0x21 as given. mode picks
    // the diversification constant.
    const auto kmc = [](int form, int mode) {
        return [=](std::string &o) {
            return GenScriptPutScp02Kmc(form, 0x00, 0x21, 0x01, mode, kKey, o);
        };
    };
    // Takes the same form values as kmc, but with three keys there is no mode to choose.
    const auto des = [](int form) {
        return [=](std::string &o) {
            return GenScriptPutScp02Keys(form, 0x00, 0x21, 0x01, kKey, kKey, kKey, o);
        };
    };
    // Passes 0x31 where the SCP02 rows pass 0x21, so the expected number shows that the argument
    // is used and not a constant.
    const auto aes = [](int form) {
        return [=](std::string &o) {
            return GenScriptPutScp03Keys(form, 0x00, 0x31, 0x01, kKey, kKey, kKey, o);
        };
    };
    // This is script text, not a value: the generated script reads the version from the open
    // channel when it runs.
    const std::string kv = "gpsd.secureChannel.keyVersion";
    const std::string set3 = "[keyEnc,keyMac,keyDek],[0x9000]);";
    // Form 9 is expected to act like form 2 and mode 5 like mode 0, so values outside the known
    // range still give a complete fragment. In form 0 neither 0x00 nor 0x21 appears in the output.
    return {
        {"Scp02KmcKeepVersion", kmc(0, 0),
         Concat(kmcHead, {"rsp = gpsd.putKMCSCP02(" + kv + "," + kv +
                              ",0x01,keyKMC,GPScp02.DIVERSIFY_MODE_NON,[0x9000]);",
                          kmcPrint})},
        {"Scp02KmcReplaceVersion", kmc(1, 1),
         Concat(kmcHead, {"rsp = gpsd.putKMCSCP02(" + kv +
                              ",0x21,0x01,keyKMC,GPScp02.DIVERSIFY_MODE_CPG202,[0x9000]);",
                          kmcPrint})},
        {"Scp02KmcCreateSet", kmc(2, 2),
         Concat(kmcHead,
                {"rsp = "
                 "gpsd.putKMCSCP02(0x00,0x21,0x01,keyKMC,GPScp02.DIVERSIFY_MODE_CPG212,[0x9000]);",
                 kmcPrint})},
        {"Scp02KmcOtherFormCreatesModeFallback", kmc(9, 5),
         Concat(
             kmcHead,
             {"rsp = gpsd.putKMCSCP02(0x00,0x21,0x01,keyKMC,GPScp02.DIVERSIFY_MODE_NON,[0x9000]);",
              kmcPrint})},
        {"Scp02KeysForm0", des(0),
         Concat(PutSetHead("//Set SCP02 KMC Key (Specify Mode)", "DES"),
                {"//Put SCP02 KMC", "rsp = gpsd.putKMCSCP02(" + kv + "," + kv + ",0x01," + set3,
                 kmcPrint})},
        {"Scp02KeysForm1", des(1),
         Concat(
             PutSetHead("//Set SCP02 KMC Key (Specify Mode)", "DES"),
             {"//Put SCP02 KMC", "rsp = gpsd.putKMCSCP02(" + kv + ",0x21,0x01," + set3, kmcPrint})},
        {"Scp02KeysForm2", des(2),
         Concat(PutSetHead("//Set SCP02 KMC Key (Specify Mode)", "DES"),
                {"//Put SCP02 KMC", "rsp = gpsd.putKMCSCP02(0x00,0x21,0x01," + set3, kmcPrint})},
        {"Scp03KeysForm0", aes(0),
         Concat(PutSetHead("//Set SCP03 KMC Key", "AES"),
                {"//Put SCP03 KMC", "rsp = gpsd.putKMCSCP03(" + kv + "," + kv + ",0x01," + set3,
                 "Print(\"Put SCP03 KMC Key rsp : \" + rsp.toString(HEX));"})},
        {"Scp03KeysForm1", aes(1),
         Concat(PutSetHead("//Set SCP03 KMC Key", "AES"),
                {"//Put SCP03 KMC", "rsp = gpsd.putKMCSCP03(" + kv + ",0x31,0x01," + set3,
                 "Print(\"Put SCP03 KMC Key rsp : \" + rsp.toString(HEX));"})},
        {"Scp03KeysForm2", aes(2),
         Concat(PutSetHead("//Set SCP03 KMC Key", "AES"),
                {"//Put SCP03 KMC", "rsp = gpsd.putKMCSCP03(0x00,0x31,0x01," + set3,
                 "Print(\"Put SCP03 KMC Key rsp : \" + rsp.toString(HEX));"})},
    };
}

// A symmetric key fragment of title T, variable V and type name TY.
std::vector<std::string> SymKey(const std::string &t, const std::string &v, const std::string &ty,
                                const std::string &key, const std::string &size)
{
    // The three numbers in putKey are fixed because the rows pass 1, 2 and 3, which are written as
    // two hex digits each. The size is passed in as text instead of being worked out from the key,
    // so each row states its own expectation.
    return {"//Set " + t + " Key",
            "var " + v + " = new Key;",
            v + ".setSize(" + size + ");",
            v + ".setComponent(Key." + ty + ",new ByteString(\"" + key + "\",HEX));",
            "",
            "//Put " + t + " Key",
            "rsp = gpsd.putKey(0x01,0x02,0x03," + v + ",[0x9000]);",
            "Print(\"Put " + t + " Key rsp : \" + rsp.toString(HEX));"};
}

std::vector<std::string> RsaMgmt(const std::string &k, const std::string &v,
                                 const std::string &type)
{
    // The size is 32 because the modulus C1C2C3C4 has 8 hex digits of four bits each; the exponent
    // does not count towards it.
    return {"//Set " + k + " RSA Key",
            "var " + v + " = new Key;",
            v + ".setType(Key." + type + ");",
            v + ".setSubType(Key.RSA);",
            v + ".setSize(32);",
            v + ".setComponent(Key.MODULUS,new ByteString(\"C1C2C3C4\",HEX));",
            v + ".setComponent(Key.EXPONENT,new ByteString(\"010001\",HEX));",
            "",
            "//Put " + k + " RSA Key",
            "rsp = gpsd.putKey(0x01,0x02,0x03," + v + ",[0x9000]);",
            "Print(\"Put " + k + " RSA Key rsp : \" + rsp.toString(HEX));"};
}

std::vector<GoldenCase> KeyCases()
{
    // 33 digits, one more than 16 full bytes. The size is expected to stay 128 while the literal
    // keeps all 33 digits.
    const std::string aes33 = kKey + "A";
    // kind chooses the title and variable name, type chooses DES for 0 and AES for 1. The key is
    // taken by value so that the returned lambda owns a copy.
    const auto sym = [](int kind, int type, std::string key) {
        return [=](std::string &o) {
            return GenScriptPutManagementSymKey(kind, type, 1, 2, 3, key, o);
        };
    };
    // Only kind 1, the receipt key, expects a private key; kinds 0, 2 and 3 expect a public one.
    const auto rsaMgmt = [](int kind) {
        return [=](std::string &o) {
            return GenScriptPutManagementRsaKey(kind, 1, 2, 3, "C1C2C3C4", "010001", o);
        };
    };
    // 0 expects PUBLIC and 1 expects PRIVATE; everything else in the two fragments is the same.
    const auto rsa = [](uint8_t priv) {
        return
            [=](std::string &o) { return GenScriptPutRsaKey(priv, 1, 2, 3, "C1C2C3C4", "03", o); };
    };
    // 128 hex digits are 512 bits. The CRT row expects 1024, twice the length of this first prime.
    const std::string p128(128, 'A');
    // The empty third entry is a placeholder for the setType line, not a blank line; rsaWith fills
    // it in.
    std::vector<std::string> rsaLines = {
        "//Set RSA Key (Modulus And Exponent Mode)",
        "var keyRSA = new Key;",
        "",
        "keyRSA.setSubType(Key.RSA)",
        "keyRSA.setSize(32);",
        "keyRSA.setComponent(Key.MODULUS,new ByteString(\"C1C2C3C4\",HEX));",
        "keyRSA.setComponent(Key.EXPONENT,new ByteString(\"03\",HEX));",
        "",
        "//Put RSA Key",
        "rsp = gpsd.putKey(0x01,0x02,0x03,keyRSA,[0x9000]);",
        "Print(\"Put RSA Key rsp : \" + rsp.toString(HEX));"};
    // The captured list is constant inside the lambda, so a copy is changed and each call starts
    // from the untouched template.
    auto rsaWith = [rsaLines](const std::string &type) {
        auto l = rsaLines;
        // Index 2 is the placeholder. A line added or removed above it in rsaLines means this
        // index has to move as well.
        l[2] = "keyRSA.setType(Key." + type + ");";
        return l;
    };
    // Unknown kinds still give a whole fragment with empty names. For kind 4 and type 2 the title
    // is the single space that otherwise stands between two words, as in "Token DES", and the
    // variable name is empty. Kind 3 has a name for a symmetric key but none for an RSA key.
    return {
        {"TokenDes", sym(0, 0, kKey), SymKey("Token DES", "tokenKey", "DES", kKey, "128")},
        {"ReceiptAes", sym(1, 1, kKey + kKey),
         SymKey("Receipt AES", "receiptKey", "AES", kKey + kKey, "256")},
        {"DapAesOddDigits", sym(2, 1, aes33), SymKey("DAP AES", "dapKey", "AES", aes33, "128")},
        {"ClfdbDes", sym(3, 0, kKey), SymKey("CLFDB DES", "CLFDBKey", "DES", kKey, "128")},
        {"KindAndTypeOutOfRange", sym(4, 2, kKey), SymKey(" ", "", "", kKey, "128")},
        {"TokenRsa", rsaMgmt(0), RsaMgmt("Token", "tokenKey", "PUBLIC")},
        {"ReceiptRsa", rsaMgmt(1), RsaMgmt("Receipt", "receiptKey", "PRIVATE")},
        {"DapRsa", rsaMgmt(2), RsaMgmt("DAP", "dapKey", "PUBLIC")},
        {"ClfdbRsaHasNoName", rsaMgmt(3), RsaMgmt("", "", "PUBLIC")},
        {"Des", [=](std::string &o) { return GenScriptPutDesKey(1, 2, 3, kKey, o); },
         SymKey("DES", "desKey", "DES", kKey, "128")},
        {"Aes",
         [=](std::string &o) { return GenScriptPutAesKey(1, 2, 3, kKey + "0011223344556677", o); },
         SymKey("AES", "aesKey", "AES", kKey + "0011223344556677", "192")},
        {"RsaPublic", rsa(0), rsaWith("PUBLIC")},
        {"RsaPrivate", rsa(1), rsaWith("PRIVATE")},
        {"RsaCrt1024",
         [=](std::string &o) {
             // Only the first value has a realistic length, so the expected 1024 can come from it
             // alone. The other four are distinct and show which component each argument fills: Q,
             // PQ, DP1 and DQ1.
             return GenScriptPutRsaCrtKey(1, 2, 3, p128, "B1", "C1", "D1", "E1", o);
         },
         {"//Set RSA Key (CRT Mode)", "var keyRSA = new Key;", "keyRSA.setType(Key.PRIVATE);",
          "keyRSA.setSubType(Key.RSACRT)", "keyRSA.setSize(1024);",
          "keyRSA.setComponent(Key.CRT_P,new ByteString(\"" + p128 + "\",HEX));",
          "keyRSA.setComponent(Key.CRT_Q,new ByteString(\"B1\",HEX));",
          "keyRSA.setComponent(Key.CRT_PQ,new ByteString(\"C1\",HEX));",
          "keyRSA.setComponent(Key.CRT_DP1,new ByteString(\"D1\",HEX));",
          "keyRSA.setComponent(Key.CRT_DQ1,new ByteString(\"E1\",HEX));", "", "//Put RSA Key",
          "rsp = gpsd.putKey(0x01,0x02,0x03,keyRSA,[0x9000]);",
          "Print(\"Put RSA Key rsp : \" + rsp.toString(HEX));"}},
    };
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(GoldenTest, FragmentIsByteForByte)
{
    // The string is not empty on purpose: a generator that appended instead of replacing would
    // fail the comparison.
    std::string out = "left over from an earlier fragment";
    EXPECT_EQ(GetParam().generate(out), 0);
    // The whole text is compared, so an extra blank line, a missing semicolon or a lone LF fails
    // the row.
    EXPECT_EQ(out, Lines(GetParam().lines));
}

// GoogleTest builds the test name from this. A row name must therefore be unique within its table
// and consist of letters, digits and underscores only.
std::string CaseName(const ::testing::TestParamInfo<GoldenCase> &row)
{
    return row.param.name;
}

// The four tables share one test body; the first argument becomes a prefix, as in
// Open/GoldenTest.FragmentIsByteForByte/Scp02Keys, and allows a filter to run one table.
INSTANTIATE_TEST_SUITE_P(Open, GoldenTest, ::testing::ValuesIn(OpenCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(LoadInstall, GoldenTest, ::testing::ValuesIn(LoadInstallCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(KeySets, GoldenTest, ::testing::ValuesIn(KeySetCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Keys, GoldenTest, ::testing::ValuesIn(KeyCases()), CaseName);

TEST(ScriptGenerators, LineFormIsTabTextCrLf)
{
    std::string out;
    GenScriptPutDesKey(0, 0x21, 1, "00", out);
    // 17 characters are the tab, the 13 of the heading, CR LF and the tab of the next line. The
    // literals here do not go through Lines, so a mistake in that helper cannot hide one in the
    // generators.
    EXPECT_EQ(out.substr(0, 17), "\t//Set DES Key\r\n\t");
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    // Two line ends in a row, with no tab between them: a blank line is CR LF alone.
    EXPECT_NE(out.find("\r\n\r\n\t//Put DES Key\r\n"), std::string::npos);
}

TEST(ScriptGenerators, LongValuesAreNotCut)
{
    // A 4096-bit modulus: 1024 hex digits, far beyond a 1023-character line.
    const std::string modulus(1024, 'C');
    std::string out;
    GenScriptPutRsaKey(0, 1, 2, 3, modulus, "010001", out);
    // 1024 digits times four bits; a size taken from a shortened value would be smaller.
    EXPECT_NE(out.find("keyRSA.setSize(4096);"), std::string::npos);
    // The search text runs from the tab to the CR LF, so the closing quote and the rest of the
    // line must follow the last digit.
    EXPECT_NE(
        out.find("\tkeyRSA.setComponent(Key.MODULUS,new ByteString(\"" + modulus + "\",HEX));\r\n"),
        std::string::npos);
}

TEST(ScriptGenerators, PathQuoteAndBackslashAreEscaped)
{
    std::string out;
    // The path contains a backslash followed by a quote. If only the quote were escaped, the two
    // backslashes would read as one character and the quote would end the literal, turning the
    // rest of the path into script code. The CR LF must become the letters \r\n, since a real line
    // break would split the literal.
    GenScriptLoad(1, 0, "C:/x\\\"); Card.evil(); (\"\r\n", "A1", "A2", "", "", out);
    EXPECT_NE(out.find("\tfilePath = \"C:/x\\\\\\\"); Card.evil(); (\\\"\\r\\n\";\r\n"),
              std::string::npos)
        << out;
    // Mode 0 writes the path in a different fragment, so its escaping is checked separately.
    GenScriptLoad(0, 0, "a\"b", "A1", "A2", "", "", out);
    EXPECT_NE(out.find("\tfilePath = \"a\\\"b\";\r\n"), std::string::npos);
}

TEST(ScriptGenerators, ValuesInHexLiteralsAreEscapedToo)
{
    std::string out;
    // The value tries to close its literal and add a Print call. With the quote escaped, all of it
    // stays inside the string, and the control character 0x01 is written as the four characters
    // \x01.
    GenScriptPutDesKey(0, 0, 0, "00\",HEX));Print(1);//\x01", out);
    EXPECT_NE(out.find("new ByteString(\"00\\\",HEX));Print(1);//\\x01\",HEX));"),
              std::string::npos)
        << out;
}

TEST(ScriptGenerators, EscapeKeepsPrintableText)
{
    // Spaces, slashes and dots pass through unchanged, so ordinary AIDs and paths stay readable in
    // the script.
    EXPECT_EQ(EscapeScriptLiteral("A0000000620301 /caps/x.cap"), "A0000000620301 /caps/x.cap");
    // A tab has a short escape; other control characters, and 0x7F, become \x with two upper-case
    // hex digits.
    EXPECT_EQ(EscapeScriptLiteral("\t\x7F\x1F"), "\\t\\x7F\\x1F");
    EXPECT_EQ(EscapeScriptLiteral(""), "");
}

} // namespace
