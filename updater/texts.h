#pragma once
// Every text the updater shows: captions, status lines, row cells and messages.
#include <QString>

namespace tandrel::updater::texts {

inline const QString caption = QStringLiteral("在线升级(支持断点续传)");
inline const QString programTitle = QStringLiteral("Update");
inline const QString hint = QStringLiteral("提示");
inline const QString progressLabel = QStringLiteral("当前进度");
inline const QString stopButton = QStringLiteral("停止升级");

// Status line.
inline const QString checkingLocal = QStringLiteral("开始检测本地配置信息......");
inline const QString readingLocal = QStringLiteral("读取地本配置信息");
inline const QString connectFailed = QStringLiteral("连接失败, 请检查网络是否正常.");
inline const QString fetchStarted = QStringLiteral("开始获取升级信息!");
inline const QString fetchFailed = QStringLiteral("获取升级信息失败!");
inline const QString listMissing = QStringLiteral("检测服务器上的升级信息文件不存在!");
inline const QString listDownloading = QStringLiteral("开始下载升级信息!");
inline const QString parsing = QStringLiteral("开始解析升级信息");
inline const QString downloadingFiles = QStringLiteral("开始下载文件");
inline const QString downloadsIncomplete = QStringLiteral("文件信息下载不完整.");
inline const QString backingUp = QStringLiteral("开始备份旧版本文件");
inline const QString backupFailed = QStringLiteral("备份文件失败, 升级过程终止!");
inline const QString installing = QStringLiteral("开始更新文件");
inline const QString recordingVersion = QStringLiteral("开始更新版本号");
inline const QString backingUpDatabase = QStringLiteral("开始备份数据库");
// A name or folder of the list that would reach outside the application folder; %1 is the name.
inline const QString nameRefused = QStringLiteral("已拒绝不安全的文件名: %1");
// The update or backup folder (or the application folder) is a symbolic link; %1 is the folder.
inline const QString folderLinked = QStringLiteral("目录是符号链接, 升级过程终止: %1");
// A file listed without a digest while the list is signed; %1 is the name.
inline const QString digestMissing = QStringLiteral("已拒绝缺少校验值的文件: %1");

// Messages (caption "提示").
inline const QString settingsMissing = QStringLiteral("打开本地配置文件出错!");
inline const QString upToDate = QStringLiteral("当前版本已是最新版本.");
inline const QString incompleteEnd = QStringLiteral("文件信息下载不完整, 升级过程终止, 程序将关闭.");
inline const QString backupFailedEnd = QStringLiteral("备份文件过程出现错误! 升级失败, 程序将关闭.下载提示");
inline const QString success = QStringLiteral("恭喜您!升级成功, 谢谢您的使用! 请重新运行程序");
inline const QString installFailed = QStringLiteral("升级过程出现更新文件出错, 升级失败.");
inline const QString folderFailed = QStringLiteral("创建备份目录失败，更新无法完成。");
inline const QString signatureMissing = QStringLiteral("升级信息缺少数字签名, 升级过程终止, 程序将关闭.");
inline const QString signatureInvalid = QStringLiteral("升级信息的数字签名无效, 升级过程终止, 程序将关闭.");
inline const QString publicKeyInvalid = QStringLiteral("本地配置的公钥无效, 升级过程终止, 程序将关闭.");

// Rows of the list view.
inline const QString sizePending = QStringLiteral("正在获取");
inline const QString downloadDone = QStringLiteral("下载成功");
inline const QString downloadError = QStringLiteral("下载出错");
inline const QString errorInternetOpen = QStringLiteral("Error：InternetOpen");
inline const QString errorQueryInfo = QStringLiteral("Error：HttpQueryInfo");
inline const QString errorRead = QStringLiteral("Error：InternetReadFile");
inline const QString errorDigest = QStringLiteral("Error：SHA256");
// The file could not be stored: a full disk or a file-size limit.
inline const QString errorWrite = QStringLiteral("Error：WriteFile");

} // namespace tandrel::updater::texts
