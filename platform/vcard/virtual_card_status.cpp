// The virtual card's GET STATUS: the registry records in the tagged and the legacy layouts.

#include "platform/vcard/virtual_card.h"
#include "platform/vcard/virtual_card_internal.h"

namespace vcard {

using namespace card_detail;

// Lists registry entries in pages for GET STATUS. GetStatus stores the query in m_status on a
// first call, walks the chosen list from the saved index, and has BuildStatusRecord encode each
// entry whose AID starts with the prefix. When a page is full it keeps the index and answers
// kSwMoreData; a follow-up call continues from there with the stored prefix and tag list.
std::vector<uint8_t> VirtualCard::BuildStatusRecord(uint8_t p1, bool tagged, size_t index,
                                                    std::span<const uint8_t> tagList) const
{
    auto wanted = [&](uint16_t tag) {
        if (tagList.empty())
            return true;
        // A first byte whose low five bits are all set takes a second byte: 4F 9F 70 is read as 4F
        // and then 9F70.
        for (size_t i = 0; i < tagList.size();) {
            uint16_t t = tagList[i];
            size_t n = 1;
            if ((t & 0x1F) == 0x1F && i + 1 < tagList.size()) {
                t = static_cast<uint16_t>((t << 8) | tagList[i + 1]);
                n = 2;
            }
            if (t == tag)
                return true;
            i += n;
        }
        return false;
    };
    Bytes aid, privileges, elf, sd, version;
    std::vector<Bytes> modules;
    uint8_t lc = 0;
    if (p1 == 0x80) {
        aid = m_profile.isdAid;
        lc = m_state.cardLifeCycle;
        privileges = m_state.isdPrivileges;
    } else if (p1 == 0x40) {
        const ApplicationEntry &a = m_state.applications[index];
        aid = a.aid;
        lc = a.lifeCycle;
        privileges = a.privileges;
        elf = a.elfAid;
        sd = a.sdAid;
    } else {
        const LoadFileEntry &f = m_state.loadFiles[index];
        aid = f.aid;
        lc = f.lifeCycle;
        sd = f.sdAid;
        version = f.version;
        // Modules are filled in only for P1 0x10, which is why 0x20 yields the same files without
        // them.
        if (p1 == 0x10)
            modules = f.modules;
    }
    Bytes out;
    // The legacy record is the AID length, the AID, the life cycle and one privileges byte, which
    // is 0x00 for load files. The tag list has no effect on it.
    if (!tagged) {
        out.push_back(static_cast<uint8_t>(aid.size()));
        out.insert(out.end(), aid.begin(), aid.end());
        out.push_back(lc);
        out.push_back(privileges.empty() ? 0x00 : privileges[0]);
        if (p1 == 0x10) {
            out.push_back(static_cast<uint8_t>(modules.size()));
            for (const Bytes &m : modules) {
                out.push_back(static_cast<uint8_t>(m.size()));
                out.insert(out.end(), m.begin(), m.end());
            }
        }
        return out;
    }
    Bytes v;
    if (wanted(0x4F))
        AppendTlv(v, 0x4F, aid);
    if (wanted(0x9F70)) {
        const uint8_t l[1] = {lc};
        AppendTlv(v, 0x9F70, l);
    }
    if ((p1 == 0x80 || p1 == 0x40) && wanted(0xC5))
        AppendTlv(v, 0xC5, privileges);
    if (p1 == 0x40 && !elf.empty() && wanted(0xC4))
        AppendTlv(v, 0xC4, elf);
    if ((p1 == 0x20 || p1 == 0x10) && !version.empty() && wanted(0xCE))
        AppendTlv(v, 0xCE, version);
    if (p1 != 0x80 && !sd.empty() && wanted(0xCC))
        AppendTlv(v, 0xCC, sd);
    if (wanted(0x84))
        for (const Bytes &m : modules)
            AppendTlv(v, 0x84, m);
    AppendTlv(out, 0xE3, v);
    return out;
}

// P2 bit 0x01 asks for the next page and bit 0x02 for the tagged layout, so 0x03 continues a
// tagged listing.
VirtualCard::Answer VirtualCard::GetStatus(const Command &c)
{
    if ((c.p1 != 0x80 && c.p1 != 0x40 && c.p1 != 0x20 && c.p1 != 0x10) || (c.p2 & ~0x03) != 0)
        return {{}, kSwWrongP1P2};
    const bool next = (c.p2 & 0x01) != 0;
    const bool tagged = (c.p2 & 0x02) != 0;
    if (next) {
        // A continuation must repeat the P1 and layout of the first call, since the saved index
        // belongs to that list.
        if (!m_status.active || m_status.p1 != c.p1 || m_status.tagged != tagged)
            return {{}, kSwConditions};
    } else {
        FieldReader r{c.data};
        if (r.Byte() != 0x4F || !r.ok)
            return {{}, kSwWrongData};
        Bytes prefix = r.Lv();
        Bytes tags;
        if (r.ok && !r.AtEnd()) {
            if (r.Byte() != 0x5C)
                return {{}, kSwWrongData};
            tags = r.Lv();
        }
        if (!r.ok || !r.AtEnd() || prefix.size() > 16)
            return {{}, kSwWrongData};
        m_status = {true, c.p1, tagged, prefix, tags, 0};
    }
    size_t count = c.p1 == 0x80   ? 1
                   : c.p1 == 0x40 ? m_state.applications.size()
                                  : m_state.loadFiles.size();
    auto aidAt = [&](size_t i) -> const Bytes & {
        if (c.p1 == 0x80)
            return m_profile.isdAid;
        if (c.p1 == 0x40)
            return m_state.applications[i].aid;
        return m_state.loadFiles[i].aid;
    };
    Answer a;
    int records = 0;
    size_t i = m_status.next;
    bool any = false;
    for (; i < count; ++i) {
        if (!StartsWith(aidAt(i), m_status.aidPrefix))
            continue;
        Bytes record = BuildStatusRecord(c.p1, tagged, i, m_status.tagList);
        // The first record is added even if it alone exceeds kMaxStatusBytes; otherwise the
        // listing could never move past it. A page size of zero or less sets no record limit.
        if ((any && a.data.size() + record.size() > kMaxStatusBytes) ||
            (m_pageRecords > 0 && records >= m_pageRecords)) {
            // Entry i was not sent, so the next page starts with it.
            m_status.next = i;
            a.sw = kSwMoreData;
            return a;
        }
        a.data.insert(a.data.end(), record.begin(), record.end());
        any = true;
        ++records;
    }
    // The listing is complete, so a further request for the next page is refused.
    m_status = {};
    if (!any)
        return {{}, kSwRefNotFound};
    return a;
}

} // namespace vcard
