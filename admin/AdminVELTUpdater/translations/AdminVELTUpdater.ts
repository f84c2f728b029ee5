<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AdminVELTUpdater</name>
    <message><source>Setup UFiles</source><translation>Архивы обновлений</translation></message>
</context>
<context>
    <name>VeltUpdaterAdmin::SetupUFiles</name>
    <message><source>The server did not add the archive "%1": %2. Reload the list to see what is stored.</source><translation>Сервер не добавил архив «%1»: %2. Обновите список, чтобы увидеть сохранённое.</translation></message>
    <message><source>The server did not delete the archive: %1. Reload the list to see what is stored.</source><translation>Сервер не удалил архив: %1. Обновите список, чтобы увидеть сохранённое.</translation></message>
    <message><source>Reload</source><translation>Обновить</translation></message>
    <message><source>Add</source><translation>Добавить</translation></message>
    <message><source>Del</source><translation>Удалить</translation></message>
    <message><source>All</source><translation>Все</translation></message>
    <message><source>With error</source><translation>С ошибкой</translation></message>
    <message><source>revision</source><translation>ревизия</translation></message>
    <message><source>after</source><translation>через</translation></message>
    <message><source>sec</source><translation>сек</translation></message>
    <message><source>Start Update</source><translation>Начать обновление</translation></message>
    <message><source>Stop Update</source><translation>Остановить обновление</translation></message>
    <message><source>  : Dobavlenie arhiva obnovleniy</source><translation>  : Добавление архива обновлений</translation></message>
    <message><source>Last update (%1): revision %2 is installed.</source><translation>Последнее обновление (%1): ревизия %2 установлена.</translation></message>
    <message><source>Last update (%1): revision %2 did not start; the previous revision was put back.</source><translation>Последнее обновление (%1): ревизия %2 не запустилась; возвращена прежняя ревизия.</translation></message>
    <message><source>Last update (%1): the archive of revision %2 was refused as unsafe; nothing was changed.</source><translation>Последнее обновление (%1): архив ревизии %2 отклонён как небезопасный; ничего не изменено.</translation></message>
    <message><source>Last update (%1): the archive of revision %2 could not be read (damaged or incomplete); nothing was changed.</source><translation>Последнее обновление (%1): архив ревизии %2 не читается (повреждён или неполон); ничего не изменено.</translation></message>
    <message><source>Last update (%1): nothing to install for revision %2.</source><translation>Последнее обновление (%1): для ревизии %2 нечего устанавливать.</translation></message>
    <message><source>Last update (%1): revision %2 was not installed.</source><translation>Последнее обновление (%1): ревизия %2 не установлена.</translation></message>
    <message><source>The server is running.</source><translation>Сервер работает.</translation></message>
    <message><source>The server is NOT running!</source><translation>Сервер НЕ работает!</translation></message>
    <message><source>Server version: </source><translation>Версия сервера: </translation></message>
    <message><source>%1 B</source><translation>%1 Б</translation></message>
    <message><source>%1 KB</source><translation>%1 КБ</translation></message>
    <message><source>%1 MB</source><translation>%1 МБ</translation></message>
    <message><source>You are really wand delete the &quot;%1&quot;? </source><translation>Вы действительно хотите удалить «%1»? </translation></message>
    <message><source>The server has not answered the addition of &quot;%1&quot; for %2 s: the archive may not be stored. Reload the list to see.</source><translation>Сервер не ответил на добавление «%1» за %2 с: архив, возможно, не сохранён. Обновите список, чтобы проверить.</translation></message>
    <message><source>QFileDialog::getOpenFileNames()</source><translation>Выбор архива обновления</translation></message>
    <message><source>The archive &quot;%1&quot; has %2 bytes: archives above %3 bytes cannot be sent to the server.</source><translation>Архив «%1» занимает %2 байт: архивы больше %3 байт нельзя передать на сервер.</translation></message>
    <message><source>An archive of up to %1 bytes (%2) can be added: a larger one cannot be sent to the server.</source><translation>Можно добавить архив до %1 байт (%2): больший не передать на сервер.</translation></message>
    <message><source>Archives up to %1</source><translation>Архивы до %1</translation></message>
    <message><source>The archive &quot;%1&quot; changed while it was being read: nothing was sent. Add it again once it is complete.</source><translation>Архив «%1» изменился во время чтения: ничего не отправлено. Добавьте его снова, когда он будет готов.</translation></message>
    <message><source>The file &quot;%1&quot; is already exist!
Replace it?</source><translation>Файл «%1» уже есть!
Заменить его?</translation></message>
    <message><source>You are really addition &quot;%1&quot; to updates files on server? </source><translation>Вы действительно хотите добавить «%1» к файлам обновлений на сервере? </translation></message>
    <message><source>In %1 seconds the server will be rebooted, please finish your work and close the application, otherwise it will be automatically closed!</source><translation>Через %1 секунд сервер будет перезапущен. Пожалуйста, завершите работу и закройте программу, иначе она будет закрыта автоматически!</translation></message>
    <message><source>Enter the message to clients</source><translation>Введите сообщение клиентам</translation></message>
    <message><source>Do you want stop update server?</source><translation>Остановить обновление сервера?</translation></message>
</context>
<context>
    <name>ServerDownLine</name>
    <message><source>The server %1 is not running: what is shown may be out of date.</source><translation>Сервер %1 не запущен: показанные данные могут быть устаревшими.</translation></message>
</context>
<context>
    <name>SaveNotSent</name>
    <message><source>Not sent: there is no link to the server. The changes are kept.</source><translation>Не отправлено: нет связи с сервером. Изменения сохранены в редакторе.</translation></message>
    <message><source>Not saved: the server %1 is not running. The changes are kept.</source><translation>Не сохранено: сервер %1 не запущен. Изменения сохранены в редакторе.</translation></message>
    <message><source>No answer from the server %1: the link to the supervisor was lost before the save was answered. The changes are kept: save them again.</source><translation>Нет ответа от сервера %1: связь с супервизором прервалась до ответа на сохранение. Изменения сохранены в редакторе: сохраните их снова.</translation></message>
</context>
</TS>
