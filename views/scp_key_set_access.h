#pragma once
// The key-set list operations both calculator pages run over their store: the stored names, the
// default set, and Add, Modify and Delete through the page's dialog. GUI thread only.

#include "app/message_box.h"
#include "util/log.h"
#include "views/record_dialog.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace views {

// The names in stored order; empty when the list cannot be read.
template <typename Store> std::vector<QString> StoredKeySetNames(Store &store, QString &defaultName)
{
    std::string name;
    store.GetDefaultKeySetName(name);
    defaultName = QString::fromStdString(name);
    std::vector<QString> names;
    if (store.Load() != 0)
        return names;
    for (int i = 0; i < store.GetCount(); ++i)
        names.push_back(QString::fromStdString(store.Records()[i].Name()));
    return names;
}

// The dialog in add mode, then the store's Add: its code, or -1 after Cancel.
template <typename Dialog, typename Store> int AddKeySetWith(Store &store, QWidget *parent)
{
    Dialog dialog(parent);
    dialog.m_nMode = CRecordDialog::kAddMode;
    if (RunDialog(dialog) != QDialog::Accepted)
        return -1;
    return store.Add(dialog.m_KeySet);
}

// The dialog in modify mode with a copy of the set of name, then the store's Modify: its code, or
// -1 when the list cannot be read, no set has the name, or after Cancel.
template <typename Dialog, typename Store>
int ModifyKeySetWith(Store &store, const QString &name, QWidget *parent)
{
    auto records = std::make_unique<typename Store::RecordArray>();
    int count = 0;
    if (store.LoadInto(*records, count) != 0)
        return -1;
    const std::string wanted = name.toStdString();
    for (int i = 0; i < count; ++i) {
        if ((*records)[i].Name() != wanted)
            continue;
        Dialog dialog(parent);
        dialog.m_nMode = CRecordDialog::kModifyMode;
        dialog.m_KeySet.Assign((*records)[i]);
        if (RunDialog(dialog) != QDialog::Accepted)
            return -1;
        return store.Modify(dialog.m_KeySet);
    }
    return -1;
}

// The default set of the store, as a calculation takes it; null after the failure was logged and
// shown ("Get default KeySet name failed!", "Get default KeySet failed!").
template <typename Store> auto DefaultKeySet(Store &store, QWidget *owner)
{
    std::string name;
    if (store.GetDefaultKeySetName(name) != 0) {
        OutputLog("Get default KeySet name failed!\r\n");
        msgbox::Show(owner, QStringLiteral("Get default KeySet name failed!"));
        return decltype(store.FindByName(name))(nullptr);
    }
    const auto *record = store.FindByName(name);
    if (!record) {
        OutputLog("Get default KeySet failed!\r\n");
        msgbox::Show(owner, QStringLiteral("Get default KeySet failed!"));
    }
    return record;
}

} // namespace views
