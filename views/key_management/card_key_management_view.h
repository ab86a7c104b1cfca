#pragma once
// CCardKeyManagementView: the "Card Key Management" view. Its upper half lists the keys of the
// issuer security domain (at most 100, from the key information template), shows the default
// key-set version and deletes the checked keys; its lower half holds the ten put-key pages in a
// tab control, one shown at a time, each keeping its inputs while hidden.
//
// Get Key Infor and Delete are card operations of the runner (reader test and reset first).
// After a successful read the version text becomes the current version of both key-set pages.
// Delete asks its questions after the reset: the default key set among the checked keys first,
// then the list confirmation; Cancel on either sends nothing. The list is not read again after a
// delete. GUI thread only.

#include "views/key_management/put_key_page.h"

#include <QString>
#include <QWidget>

#include <array>

class CEditAbleListCtrl;
class CardOperationRunner;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace views {

class CKeySetPage;
class CNewAuthKeyDlg;
class CNewAuthKeySCP03Dlg;
class CNewKeySymmetricKeyDlg;
class CNewKeySetRsaKeyDlg;
class CNewKeySetEccKeyDlg;
class CNewManagementKeyDlg;

class CCardKeyManagementView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageCount = 10;
    static constexpr int kMaxKeys = 100;

    explicit CCardKeyManagementView(CardOperationRunner &runner, QWidget *parent = nullptr);

    void OnBnClickedGetKeyInfo();
    void OnBnClickedDelete();
    void OnBnClickedClear();

    CEditAbleListCtrl *KeyList() const { return m_list; }
    QLineEdit *VersionEdit() const { return m_version; }
    QTabWidget *Tabs() const { return m_tabs; }
    QWidget *Page(int index) const { return m_pages[static_cast<size_t>(index)]; }
    CNewAuthKeyDlg *Scp02Page() const { return m_scp02; }
    CNewAuthKeySCP03Dlg *Scp03Page() const { return m_scp03; }
    CNewKeySymmetricKeyDlg *SymmetricPage(int kind) const;
    CNewKeySetRsaKeyDlg *RsaPage() const { return m_rsa; }
    CNewManagementKeyDlg *ManagementPage(int kind) const;
    // Replaces the engine's put calls of every page (tests capture them).
    void SetPutKeyCalls(const PutKeyCalls &calls);

    // The confirmation text of Delete for rows given as (identifier, version, type name).
    static QString DeleteConfirmation(const std::vector<std::array<QString, 3>> &rows);

private:
    void BuildPages();
    void ShowKeys(const std::vector<std::array<QString, 4>> &rows, const QString &version);

    CardOperationRunner &m_runner;
    CEditAbleListCtrl *m_list = nullptr;
    QLineEdit *m_version = nullptr;
    QTabWidget *m_tabs = nullptr;
    std::array<QWidget *, kPageCount> m_pages{};
    CNewAuthKeyDlg *m_scp02 = nullptr;
    CNewAuthKeySCP03Dlg *m_scp03 = nullptr;
    std::array<CNewManagementKeyDlg *, 4> m_management{};
    std::array<CNewKeySymmetricKeyDlg *, 2> m_symmetric{};
    CNewKeySetRsaKeyDlg *m_rsa = nullptr;
    CNewKeySetEccKeyDlg *m_ecc = nullptr;
};

} // namespace views
