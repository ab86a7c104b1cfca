#!/usr/bin/env python3
"""Independent reference for the command builder tests.

Writes commands.vec beside this file: for every case of the builder test, the expected command
APDUs (upper-case hex) as they come out of a fresh secure channel opened at security level 0, 1
and 3 under SCP02 and SCP03. The channels are opened from the public session vectors
(scp02.vec session V5, scp03.vec session AES128_03) and rebuilt here from the GlobalPlatform
rules with the `cryptography` package's primitives; the script first checks itself against the
vectors' own EXTERNAL AUTHENTICATE and wrapped commands.

Run: python3 tests/builder/reference.py <shared testdata folder>
"""

import os
import sys
import zipfile

from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.cmac import CMAC

H = bytes.fromhex


def hx(b):
    return b.hex().upper()


# ---- primitives -------------------------------------------------------------------------------

def tdes_key(key):
    return key + key[:8] if len(key) == 16 else key


def tdes_ecb(key, data):
    e = Cipher(TripleDES(tdes_key(key)), modes.ECB()).encryptor()
    return e.update(data) + e.finalize()


def tdes_cbc(key, data, iv=bytes(8)):
    e = Cipher(TripleDES(tdes_key(key)), modes.CBC(iv)).encryptor()
    return e.update(data) + e.finalize()


def des_ecb(key8, data):
    return tdes_ecb(key8 * 3, data)


def des_ecb_dec(key8, data):
    d = Cipher(TripleDES(key8 * 3), modes.ECB()).decryptor()
    return d.update(data) + d.finalize()


def aes_ecb(key, data):
    e = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return e.update(data) + e.finalize()


def aes_cbc(key, data, iv=bytes(16)):
    e = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return e.update(data) + e.finalize()


def cmac(key, data):
    c = CMAC(algorithms.AES(key))
    c.update(data)
    return c.finalize()


def pad80(data, block):
    data = data + b"\x80"
    while len(data) % block:
        data += b"\x00"
    return data


def pad_zero(data, block):
    while len(data) % block:
        data += b"\x00"
    return data


def retail_mac(key, data, iv):
    k1, k2 = key[:8], key[8:16]
    data = pad80(data, 8)
    x = iv
    for i in range(0, len(data), 8):
        x = des_ecb(k1, bytes(a ^ b for a, b in zip(x, data[i:i + 8])))
    return des_ecb(k1, des_ecb_dec(k2, x))


def des_kcv(key):
    return tdes_ecb(key, bytes(8))[:3]


def aes_kcv(key):
    return aes_ecb(key, b"\x01" * 16)[:3]


# ---- SCP02 --------------------------------------------------------------------------------------

class Scp02:
    number = 2

    def __init__(self, rec, level, p1=None):
        resp = H(rec["InitUpdateResp"])
        seq = resp[12:14]
        enc, mac, dek = H(rec["KeyEnc"]), H(rec["KeyMac"]), H(rec["KeyDek"])
        self.s_enc = tdes_cbc(enc, H("0182") + seq + bytes(12))
        self.s_mac = tdes_cbc(mac, H("0101") + seq + bytes(12))
        self.s_dek = tdes_cbc(dek, H("0181") + seq + bytes(12))
        hc = H(rec["HostChallenge"])
        host = tdes_cbc(self.s_enc, pad80(seq + resp[14:20] + hc, 8))[-8:]
        self.level = level
        self.icv = bytes(8)
        ea = bytes([0x84, 0x82, level if p1 is None else p1, 0x00, 0x10]) + host
        self.ext_auth = ea + self.c_mac(ea)

    def c_mac(self, data):
        m = retail_mac(self.s_mac, data, self.icv)
        if self.level in (1, 3):
            self.icv = des_ecb(self.s_mac[:8], m)
        return m

    def wrap(self, cmd):
        cmd = bytearray(cmd)
        cmd[0] &= 0xFB
        if self.level == 0:
            return bytes(cmd)
        cmd[0] |= 0x04
        cmd[4] += 8
        m = self.c_mac(bytes(cmd))
        data = bytes(cmd[5:])
        if self.level == 3:
            data = tdes_cbc(self.s_enc, pad80(data, 8))
            cmd[4] = len(data) + 8
        return bytes(cmd[:5]) + data + m

    def encrypt_with_dek(self, data, mode):
        if mode in (0, 1):
            data = pad_zero(data, 8)
        elif mode == 3:
            data = pad80(data, 8)
        return tdes_ecb(self.s_dek, data)


# ---- SCP03 --------------------------------------------------------------------------------------

def scp03_ddata(c, bits, i, context):
    return bytes(11) + bytes([c, 0]) + bits.to_bytes(2, "big") + bytes([i]) + context


class Scp03:
    number = 3

    def __init__(self, rec, level, p1=None):
        resp = H(rec["InitUpdateResp"])
        enc, mac = H(rec["KeyEnc"]), H(rec["KeyMac"])
        self.dek = H(rec["KeyDek"])
        ctx = H(rec["HostChallenge"]) + resp[13:21]
        self.s_enc = cmac(enc, scp03_ddata(4, 128, 1, ctx))
        self.s_mac = cmac(mac, scp03_ddata(6, 128, 1, ctx))
        host = cmac(self.s_mac, scp03_ddata(1, 64, 1, ctx))[:8]
        self.level = level
        self.chain = bytes(16)
        ea = bytes([0x84, 0x82, level if p1 is None else p1, 0x00, 0x10]) + host
        self.ext_auth = ea + self.c_mac(ea)
        self.counter = 1

    def c_mac(self, data):
        self.chain = cmac(self.s_mac, self.chain + data)
        return self.chain[:8]

    def wrap(self, cmd):
        cmd = bytearray(cmd)
        cmd[0] &= 0xFB
        if self.level == 0:
            return bytes(cmd)
        if self.level == 3:
            if len(cmd) > 5:
                iv = aes_ecb(self.s_enc, self.counter.to_bytes(16, "big"))
                data = aes_cbc(self.s_enc, pad80(bytes(cmd[5:]), 16), iv)
                cmd = cmd[:5] + bytearray(data)
                cmd[4] = len(data)
            self.counter += 1
        cmd[0] |= 0x04
        cmd[4] += 8
        return bytes(cmd) + self.c_mac(bytes(cmd))

    def encrypt_with_dek(self, data, mode):
        if mode in (0, 1):
            data = pad_zero(data, 16)
        elif mode in (3, 4):
            data = pad80(data, 16)
        return aes_cbc(self.dek, data)


# ---- vector files -------------------------------------------------------------------------------

def read_vec(path):
    records, section, cur = [], "", {}
    for line in open(path, encoding="ascii"):
        line = line.strip()
        if line.startswith("#"):
            continue
        if not line:
            if cur:
                records.append((section, cur))
                cur = {}
            continue
        if line.startswith("["):
            section = line.strip("[]")
            continue
        k, _, v = line.partition("=")
        cur[k.strip()] = v.strip()
    if cur:
        records.append((section, cur))
    return records


def split_le(plain):
    """A vector's plain command as header, Lc and data, and its Le (possibly empty)."""
    if len(plain) == 4:
        return plain + b"\x00", b""
    if len(plain) == 5:
        return plain[:4] + b"\x00", plain[4:]
    if len(plain) == plain[4] + 6:
        return plain[:-1], plain[-1:]
    return plain, b""


def self_check(scp02_recs, scp03_recs):
    checked = 0
    for recs, cls, sec, wsec, ids in (
            (scp02_recs, Scp02, "scp02_session", "scp02_wrap", ("V3", "V5")),
            (scp03_recs, Scp03, "scp03_session", "scp03_wrap", ("AES128_11", "AES128_03"))):
        for s, r in recs:
            if s != sec or r["Id"] not in ids:
                continue
            p1 = int(r["SecurityLevel"], 16)
            ch = cls(r, p1 & 0x03, p1)
            assert hx(ch.ext_auth) == r["ExtAuthCmd"], r["Id"]
            for s2, w in recs:
                if s2 == wsec and w["Session"] == r["Id"]:
                    body, le = split_le(H(w["Plain"]))
                    assert hx(ch.wrap(body) + le) == w["Wrapped"], (r["Id"], w["Step"])
                    checked += 1
    assert checked >= 8, checked


# ---- the builder, as the tests expect it -------------------------------------------------------

SD = H("A000000151000000")
ELF = H("D0D1D2D3D4D501")
APP = H("D0D1D2D3D4D50101")
KEY1 = H("404142434445464748494A4B4C4D4E4F")
KEY2 = H("505152535455565758595A5B5C5D5E5F")
KEY3 = H("606162636465666768696A6B6C6D6E6F")
AES24 = H("000102030405060708090A0B0C0D0E0F1011121314151617")
AES32 = H("202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F")


def ber(n):
    if n < 128:
        return bytes([n])
    if n < 256:
        return bytes([0x81, n])
    return bytes([0x82, n >> 8, n & 0xFF])


def cmd(cla, ins, p1, p2, data):
    return bytes([cla, ins, p1, p2, len(data)]) + data


def lv(b):
    return bytes([len(b)]) + b


def put_key_set_des(ch, p1, p2, ver, keys):
    data = bytes([ver])
    for k in keys:
        data += H("8010") + ch.encrypt_with_dek(k, 0)[:16] + b"\x03" + des_kcv(k)
    return cmd(0x80, 0xD8, p1 & 0x7F, p2 | 0x81, data)


def put_key_set_aes(ch, p1, p2, ver, keys):
    data = bytes([ver])
    for k in keys:
        p = (len(k) + 15) // 16 * 16
        data += bytes([0x88, p + 1, len(k)]) + ch.encrypt_with_dek(k, 1)[:p] + b"\x03" + aes_kcv(k)
    return cmd(0x80, 0xD8, p1 & 0x7F, p2 | 0x81, data)


def put_key_des(ch, p1, p2, ver, k):
    e = ch.encrypt_with_dek(k, 0)[:16]
    if ch.number == 2:
        data = bytes([ver]) + H("8010") + e
    else:
        data = bytes([ver]) + H("801110") + e
    return cmd(0x80, 0xD8, p1 & 0x7F, p2, data + b"\x03" + des_kcv(k))


def put_key_aes(ch, p1, p2, ver, k):
    e = ch.encrypt_with_dek(k, 0)
    if ch.number == 2:
        data = bytes([ver, 0x88, len(k)]) + e[:len(k)]
    else:
        p = (len(k) + 15) // 16 * 16
        data = bytes([ver, 0x88, p + 1, len(k)]) + e[:p]
    return cmd(0x80, 0xD8, p1 & 0x7F, p2, data + b"\x03" + aes_kcv(k))


def rsa_len(n):
    return bytes([n]) if n <= 128 else ber(n)


def rsa_component(ch, t, value, encipher):
    if encipher:
        value = ch.encrypt_with_dek(value, 3)
    n = len(value)
    field = (rsa_len(n + 1) if ch.number == 3 else b"") + rsa_len(n)
    return bytes([t]) + field + value


def rsa_series(p1, p2, data):
    return [cmd(0x80, 0xD8, p1, p2, data[i:i + 233]) for i in range(0, len(data), 233)]


MOD128 = bytes((i * 7 + 1) & 0xFF for i in range(128))
MOD256 = bytes((i * 5 + 3) & 0xFF for i in range(256))
EXP3 = H("010001")
PRIV128 = bytes((i * 3 + 11) & 0xFF for i in range(128))
CRT = [bytes((i + j * 17) & 0xFF for i in range(64)) for j in range(5)]  # P Q DP1 DQ1 PQ


def cases(ch):
    """Id -> list of plain commands (built against channel ch, which enciphers key values)."""
    out = {}
    out["select_no_aid"] = [H("00A4040000")]
    out["select_sd"] = [cmd(0x00, 0xA4, 0x04, 0x00, SD)]
    out["get_data_66"] = [H("80CA006600")]
    out["get_data_9f7f"] = [H("80CA9F7F00")]
    out["get_status_isd"] = [cmd(0x80, 0xF2, 0x80, 0x00, H("4F00"))]
    out["get_status_next"] = [cmd(0x80, 0xF2, 0x80, 0x01, H("4F00"))]
    out["get_status_tags"] = [cmd(0x80, 0xF2, 0x40, 0x02, H("4F005C044F9F70CC"))]
    out["install_for_load"] = [cmd(0x80, 0xE6, 0x02, 0x00,
                                   lv(ELF) + lv(SD) + lv(b"") + ber(0) + ber(0))]
    out["install_for_load_fields"] = [cmd(0x80, 0xE6, 0x02, 0x00,
                                          lv(ELF) + lv(SD) + lv(bytes(range(20))) +
                                          ber(6) + H("EF04C6020100") + ber(3) + H("AABBCC"))]
    out["install_for_install"] = [cmd(0x80, 0xE6, 0x0C, 0x00,
                                      lv(ELF) + lv(APP) + lv(APP) + lv(H("00")) + ber(2) +
                                      H("C900") + ber(0))]
    big = bytes((i * 11) & 0xFF for i in range(200))
    out["install_for_install_params200"] = [cmd(0x80, 0xE6, 0x04, 0x00,
                                                lv(ELF) + lv(APP) + lv(APP) + lv(H("00")) +
                                                ber(200) + big + ber(0))]
    out["install_make_selectable"] = [cmd(0x80, 0xE6, 0x08, 0x00,
                                          H("0000") + lv(APP) + lv(H("04")) + ber(0) + ber(0))]
    out["install_personalization"] = [cmd(0x80, 0xE6, 0x20, 0x00, H("0000") + lv(APP) +
                                          H("000000"))]
    out["install_registry_update"] = [cmd(0x80, 0xE6, 0x40, 0x00,
                                          lv(SD) + H("00") + lv(APP) + lv(H("80")) + ber(2) +
                                          H("C900") + ber(0))]
    out["install_extradition"] = [cmd(0x80, 0xE6, 0x10, 0x00,
                                      lv(SD) + H("00") + lv(ELF) + H("00") + ber(0) + ber(0))]
    out["delete"] = [cmd(0x80, 0xE4, 0x00, 0x00, H("4F") + lv(APP))]
    out["delete_related"] = [cmd(0x80, 0xE4, 0x00, 0x80, H("4F") + lv(ELF))]
    out["delete_key"] = [H("80E4000006D00101D20130")]
    out["set_status"] = [cmd(0x80, 0xF0, 0x40, 0x07, APP)]
    out["set_status_isd"] = [H("80F0807F00")]
    out["put_key_set_des"] = [put_key_set_des(ch, 0x00, 0x01, 0x20, [KEY1, KEY2, KEY3])]
    out["put_key_des"] = [put_key_des(ch, 0x81, 0x03, 0x21, KEY1)]
    out["put_key_aes16"] = [put_key_aes(ch, 0x01, 0x02, 0x30, KEY2)]
    out["put_key_aes24"] = [put_key_aes(ch, 0x01, 0x02, 0x30, AES24)]
    if ch.number == 3:
        out["put_key_set_aes16"] = [put_key_set_aes(ch, 0x30, 0x01, 0x31, [KEY1, KEY2, KEY3])]
        out["put_key_set_aes24"] = [put_key_set_aes(ch, 0x30, 0x01, 0x31,
                                                    [AES24, AES24[::-1], AES24[1:] + AES24[:1]])]
        out["put_key_set_aes32"] = [put_key_set_aes(ch, 0x00, 0x01, 0x32,
                                                    [AES32, AES32[::-1], AES32[1:] + AES32[:1]])]
    out["rsa_public_128"] = rsa_series(0x01, 0x05, bytes([0x40]) +
                                       rsa_component(ch, 0xA1, MOD128, False) +
                                       rsa_component(ch, 0xA0, EXP3, False))
    out["rsa_public_256"] = rsa_series(0x01, 0x05, bytes([0x40]) +
                                       rsa_component(ch, 0xA1, MOD256, False) +
                                       rsa_component(ch, 0xA0, EXP3, False))
    out["rsa_private"] = rsa_series(0x02, 0x06, bytes([0x41]) +
                                    rsa_component(ch, 0xA2, MOD128, True) +
                                    rsa_component(ch, 0xA3, PRIV128, True))
    out["rsa_private_clear_modulus"] = rsa_series(0x02, 0x06, bytes([0x41]) +
                                                  rsa_component(ch, 0xA1, MOD128, False) +
                                                  rsa_component(ch, 0xA3, PRIV128, True))
    d = bytes([0x42])
    for t, comp in zip((0xA4, 0xA5, 0xA6, 0xA7, 0xA8), (CRT[0], CRT[1], CRT[4], CRT[2], CRT[3])):
        d += rsa_component(ch, t, comp, True)
    out["rsa_private_crt"] = rsa_series(0x03, 0x07, d)
    return out


LOAD_ORDER = ["Header", "Directory", "Import", "Applet", "Class", "Method", "StaticField",
              "Export", "ConstantPool", "RefLocation"]


def load_series(cap_path, block):
    z = zipfile.ZipFile(cap_path)
    comps = {}
    for name in z.namelist():
        base = name.rsplit("/", 1)[-1]
        if base.endswith(".cap"):
            comps[base[:-4]] = z.read(name)
    streams = [comps.get(n, b"") for n in LOAD_ORDER]
    total = sum(len(s) for s in streams)
    streams[0] = b"\xC4" + ber(total) + streams[0]
    blocks = []
    for s in streams:
        for i in range(0, len(s), block):
            blocks.append(s[i:i + block])
    return [cmd(0x80, 0xE8, 0x80 if k == len(blocks) - 1 else 0x00, k & 0xFF, b)
            for k, b in enumerate(blocks)]


def main():
    shared = sys.argv[1]
    scp02_recs = read_vec(os.path.join(shared, "vectors", "scp02.vec"))
    scp03_recs = read_vec(os.path.join(shared, "vectors", "scp03.vec"))
    self_check(scp02_recs, scp03_recs)
    v5 = next(r for s, r in scp02_recs if s == "scp02_session" and r["Id"] == "V5")
    a03 = next(r for s, r in scp03_recs if s == "scp03_session" and r["Id"] == "AES128_03")
    lines = [
        "# Expected commands of the command builder tests, written by reference.py beside this",
        "# file. Each record: the case Id, the protocol (Scp), the security level the channel was",
        "# opened at, the command's Step in the case's series (from 1) and the Command as it leaves",
        "# the builder (wrapped). Channels: scp02.vec session V5, scp03.vec session AES128_03, each",
        "# opened afresh per case at the record's level (EXTERNAL AUTHENTICATE not listed).",
        "",
        "[command]",
        "",
    ]
    block = {0: 250, 1: 242, 3: 239}
    cap = os.path.join(shared, "helloworld.cap")
    for scp, rec, cls in ((2, v5, Scp02), (3, a03, Scp03)):
        for level in (0, 1, 3):
            ids = cases(cls(rec, level)).keys()
            for cid in list(ids) + ["load_helloworld"]:
                ch = cls(rec, level)  # fresh session per case
                plain = (load_series(cap, block[level]) if cid == "load_helloworld"
                         else cases(ch)[cid])
                # cases() enciphers with the channel's DEK only; wrapping starts after it.
                unwrapped = cid.startswith("select") or cid.startswith("get_data")
                for step, p in enumerate(plain, 1):
                    c = p if unwrapped else ch.wrap(p)
                    lines += ["Id = " + cid, "Scp = %d" % scp, "Level = %d" % level,
                              "Step = %d" % step, "Command = " + hx(c),
                              "Source = tests/builder/reference.py", ""]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "commands.vec")
    with open(out, "w", encoding="ascii") as f:
        f.write("\n".join(lines))
    print("wrote", out)


if __name__ == "__main__":
    main()
