// The script objects written in the script language itself, over the native helpers of
// script_objects.cpp (n): n.log(text); n.reset() -> {atr}; n.readFile(path) -> {hex};
// n.newChannel(scp) -> id; n.open(id, aid, level, version, keys) -> {sw, rsp, keyVersion};
// n.command(op, id, aid, swList, args) -> {sw, rsp[, aid]}. Each returns {fail: text} instead
// when it cannot do its work. Byte strings cross as upper-case hex text.

#include "platform/script/script_objects.h"

namespace script {

// The leading parenthesis makes the text evaluate to a function value instead of declaring one, so
// nothing runs until it is called with g and n. Scripts see only the names assigned to g. Helpers
// such as fail, hexOf, component and swList, and n itself, stay reachable through closures alone,
// so a new script object must be assigned to g to be usable. Strict mode leaves this undefined in
// a plain call, so Card() or Key() without new throws, while ByteString tests for that case and
// constructs itself. The raw string ends at the JS delimiter, which the script text must therefore
// not contain.
const char *const kPreludeSource = R"JS((function (g, n) {
'use strict';

var HEX = 16, ASCII = 8;
g.HEX = HEX;
g.ASCII = ASCII;

function GPError(error, reason, message) {
    this.className = 'GPError';
    this.error = error;
    this.reason = reason;
    this.message = message;
}
GPError.prototype = Object.create(Error.prototype);
GPError.prototype.constructor = GPError;
GPError.prototype.name = 'GPError';
g.GPError = GPError;

function fail(message) {
    throw new GPError(0, '', message);
}

function hex4(sw) {
    return ('000' + sw.toString(16).toUpperCase()).slice(-4);
}

function Print() {
    var parts = [];
    for (var i = 0; i < arguments.length; i++)
        parts.push(String(arguments[i]));
    n.log(parts.join(' '));
}
g.Print = Print;
g.print = Print;
g.alert = Print;

function ByteString(value, encoding) {
    if (!(this instanceof ByteString))
        return new ByteString(value, encoding);
    var text = value === undefined || value === null ? '' : String(value);
    var hex = '';
    if (encoding === ASCII) {
        var bytes = unescape(encodeURIComponent(text));
        for (var i = 0; i < bytes.length; i++)
            hex += ('0' + bytes.charCodeAt(i).toString(16)).slice(-2);
    } else if (encoding === HEX || encoding === undefined) {
        if (!/^[0-9A-Fa-f]*$/.test(text) || text.length % 2 !== 0)
            fail('ByteString : "' + text + '" is not an even count of hex digits');
        hex = text;
    } else {
        fail('ByteString : unknown encoding ' + encoding);
    }
    this._hex = hex.toUpperCase();
}
ByteString.prototype.toString = function (encoding) {
    if (encoding === ASCII) {
        var out = '';
        for (var i = 0; i < this._hex.length; i += 2)
            out += String.fromCharCode(parseInt(this._hex.substr(i, 2), 16));
        return out;
    }
    return this._hex;
};
Object.defineProperty(ByteString.prototype, 'length', {
    get: function () { return this._hex.length / 2; }
});
g.ByteString = ByteString;

function hexOf(value, what) {
    if (!(value instanceof ByteString))
        fail(what + ' must be a ByteString');
    return value._hex;
}

function Card() {
}
Card.RESET_COLD = 0;
Card.prototype.reset = function () {
    var r = n.reset();
    if (r.fail)
        fail(r.fail);
    return new ByteString(r.atr, HEX);
};
g.Card = Card;

function Key() {
    this.components = {};
    this.size = 0;
    this.type = Key.SECRET;
    this.subType = 0;
}
Key.DES = 1;
Key.AES = 2;
Key.RSA = 3;
Key.RSACRT = 4;
Key.SECRET = 10;
Key.PUBLIC = 11;
Key.PRIVATE = 12;
Key.MODULUS = 20;
Key.EXPONENT = 21;
Key.CRT_P = 22;
Key.CRT_Q = 23;
Key.CRT_PQ = 24;
Key.CRT_DP1 = 25;
Key.CRT_DQ1 = 26;
Key.prototype.setComponent = function (component, value) {
    this.components[component] = hexOf(value, 'Key.setComponent');
};
Key.prototype.setSize = function (size) { this.size = size; };
Key.prototype.setType = function (type) { this.type = type; };
Key.prototype.setSubType = function (subType) { this.subType = subType; };
g.Key = Key;

function component(key, which, what) {
    if (!(key instanceof Key))
        fail(what + ' must be a Key');
    var value = key.components[which];
    if (value === undefined)
        fail(what + ' : the key has no such component');
    return value;
}

g.SecureChannel = {
    SECURITY_LEVEL_NONE: 0,
    SECURITY_LEVEL_CMAC: 1,
    SECURITY_LEVEL_CMAC_ENCRYPTION: 3
};

function GPScp02() {
    this._id = n.newChannel(2);
    this.keyVersion = 0;
}
GPScp02.DIVERSIFY_MODE_NON = 0;
GPScp02.DIVERSIFY_MODE_CPG202 = 1;
GPScp02.DIVERSIFY_MODE_CPG212 = 2;
GPScp02.prototype.setBaseKey = function (key, mode) {
    this._base = component(key, Key.DES, 'setBaseKey');
    this._mode = mode === undefined ? 0 : mode;
};
GPScp02.prototype.setEncKey = function (key) { this._enc = component(key, Key.DES, 'setEncKey'); };
GPScp02.prototype.setMacKey = function (key) { this._mac = component(key, Key.DES, 'setMacKey'); };
GPScp02.prototype.setDekKey = function (key) { this._dek = component(key, Key.DES, 'setDekKey'); };
GPScp02.prototype._keys = function () {
    if (this._enc !== undefined && this._mac !== undefined && this._dek !== undefined)
        return { enc: this._enc, mac: this._mac, dek: this._dek };
    if (this._base !== undefined)
        return { base: this._base, mode: this._mode };
    fail('openSecureChannel : the SCP02 channel has no keys');
};
g.GPScp02 = GPScp02;

function GPScp03() {
    this._id = n.newChannel(3);
    this.keyVersion = 0;
}
GPScp03.prototype.setKey = function (enc, mac, dek) {
    this._enc = component(enc, Key.AES, 'setKey');
    this._mac = component(mac, Key.AES, 'setKey');
    this._dek = component(dek, Key.AES, 'setKey');
};
GPScp03.prototype._keys = function () {
    if (this._enc === undefined)
        fail('openSecureChannel : the SCP03 channel has no keys');
    return { enc: this._enc, mac: this._mac, dek: this._dek };
};
g.GPScp03 = GPScp03;

function swList(list) {
    if (list === undefined)
        return [0x9000];
    if (!Array.isArray(list))
        fail('the status word list must be an array');
    return list;
}

function channelId(sd) {
    var ch = sd.secureChannel;
    return ch instanceof GPScp02 || ch instanceof GPScp03 ? ch._id : -1;
}

function aidHex(sd) {
    return sd.aid instanceof ByteString ? sd.aid._hex : '';
}

function GPSecurityDomain() {
    this.aid = undefined;
    this.secureChannel = undefined;
    this.card = new Card();
}
var SD = GPSecurityDomain.prototype;

SD._exchange = function (method, list, op, args) {
    var accepted = swList(list);
    var r = n.command(op, channelId(this), aidHex(this), accepted, args);
    if (r.fail)
        fail(method + ' : ' + r.fail);
    if (accepted.indexOf(r.sw) < 0)
        throw new GPError(r.sw, hex4(r.sw),
                          method + ' : status word ' + hex4(r.sw) + ' is not expected');
    return r;
};

SD.select = function () {
    var byAid = arguments.length >= 2 && typeof arguments[0] === 'boolean';
    var list = byAid ? arguments[2] : arguments[0];
    var r = this._exchange('select', list, 'select', [byAid ? aidHex(this) : '']);
    if (!byAid && r.aid)
        this.aid = new ByteString(r.aid, HEX);
    return new ByteString(r.rsp, HEX);
};

SD.openSecureChannel = function (level, version) {
    var ch = this.secureChannel;
    if (!(ch instanceof GPScp02 || ch instanceof GPScp03))
        fail('openSecureChannel : no secure channel set');
    var r = n.open(ch._id, aidHex(this), level, version, ch._keys());
    if (r.fail)
        fail('openSecureChannel : ' + r.fail);
    if (r.sw !== 0x9000)
        throw new GPError(r.sw, hex4(r.sw),
                          'openSecureChannel : status word ' + hex4(r.sw) + ' is not expected');
    ch.keyVersion = r.keyVersion;
    return new ByteString(r.rsp, HEX);
};

SD.deleteAID = function (aid, related, list) {
    if (typeof related !== 'boolean') {
        list = related;
        related = false;
    }
    var r = this._exchange('deleteAID', list, 'delete', [hexOf(aid, 'deleteAID'), related]);
    return new ByteString(r.rsp, HEX);
};

SD.installForLoad = function (elfAid, sdAid, hash, params, token, list) {
    var r = this._exchange('installForLoad', list, 'installForLoad',
                           [hexOf(elfAid, 'installForLoad'), hexOf(sdAid, 'installForLoad'),
                            hexOf(hash, 'installForLoad'), hexOf(params, 'installForLoad'),
                            hexOf(token, 'installForLoad')]);
    return new ByteString(r.rsp, HEX);
};

SD.load = function (fileData, list) {
    var r = this._exchange('load', list, 'load', [hexOf(fileData, 'load')]);
    return new ByteString(r.rsp, HEX);
};

SD.loadByName = function (path, list) {
    var r = this._exchange('loadByName', list, 'loadFile', [String(path)]);
    return new ByteString(r.rsp, HEX);
};

SD.installForInstall = function (elfAid, moduleAid, appAid, privileges, params, token,
                                 makeSelectable, list) {
    var w = 'installForInstall';
    var r = this._exchange(w, list, w,
                           [hexOf(elfAid, w), hexOf(moduleAid, w), hexOf(appAid, w),
                            hexOf(privileges, w), hexOf(params, w), hexOf(token, w),
                            makeSelectable === true]);
    return new ByteString(r.rsp, HEX);
};

function threeKeys(keys, type, what) {
    if (!Array.isArray(keys) || keys.length !== 3)
        fail(what + ' : the key set must be [enc,mac,dek]');
    return [component(keys[0], type, what), component(keys[1], type, what),
            component(keys[2], type, what)];
}

SD.putKMCSCP02 = function (oldVersion, newVersion, keyId, keys, mode, list) {
    var w = 'putKMCSCP02';
    var r;
    if (Array.isArray(keys)) {
        var set = threeKeys(keys, Key.DES, w);
        r = this._exchange(w, mode, 'putSetDes',
                           [oldVersion, newVersion, keyId, set[0] + set[1] + set[2]]);
    } else {
        r = this._exchange(w, list, 'putSetKmc',
                           [oldVersion, newVersion, keyId, component(keys, Key.DES, w),
                            mode === undefined ? 0 : mode]);
    }
    return new ByteString(r.rsp, HEX);
};

SD.putKMCSCP03 = function (oldVersion, newVersion, keyId, keys, list) {
    var w = 'putKMCSCP03';
    var set = threeKeys(keys, Key.AES, w);
    if (set[0].length !== set[1].length || set[0].length !== set[2].length)
        fail(w + ' : the three keys must be of one length');
    var r = this._exchange(w, list, 'putSetAes',
                           [oldVersion, newVersion, keyId, set[0] + set[1] + set[2],
                            set[0].length / 2]);
    return new ByteString(r.rsp, HEX);
};

SD.putKey = function (currentVersion, newVersion, keyIndex, key, list) {
    var w = 'putKey';
    if (!(key instanceof Key))
        fail(w + ' : the key must be a Key');
    var c = key.components;
    var op, values;
    if (c[Key.DES] !== undefined) {
        op = 'putDes';
        values = [c[Key.DES]];
    } else if (c[Key.AES] !== undefined) {
        op = 'putAes';
        values = [c[Key.AES]];
    } else if (key.subType === Key.RSACRT || c[Key.CRT_P] !== undefined) {
        op = 'putRsaCrt';
        values = [component(key, Key.CRT_P, w), component(key, Key.CRT_Q, w),
                  component(key, Key.CRT_DP1, w), component(key, Key.CRT_DQ1, w),
                  component(key, Key.CRT_PQ, w)];
    } else {
        op = key.type === Key.PRIVATE ? 'putRsaPrivate' : 'putRsaPublic';
        values = [component(key, Key.MODULUS, w), component(key, Key.EXPONENT, w)];
    }
    var r = this._exchange(w, list, op, [currentVersion, newVersion, keyIndex].concat(values));
    return new ByteString(r.rsp, HEX);
};
g.GPSecurityDomain = GPSecurityDomain;

function File() {
    this._data = undefined;
}
File.BINARY_READ_MODE_OPEN = 1;
File.prototype.fileOpen = function (path, mode) {
    if (mode !== undefined && mode !== File.BINARY_READ_MODE_OPEN)
        fail('fileOpen : unknown mode ' + mode);
    var r = n.readFile(String(path));
    if (r.fail)
        fail('fileOpen : ' + r.fail);
    this._data = r.hex;
};
File.prototype.fileRead = function () {
    if (this._data === undefined)
        fail('fileRead : no file open');
    return new ByteString(this._data, HEX);
};
g.File = File;
}))JS";

} // namespace script
