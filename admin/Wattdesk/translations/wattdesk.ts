<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message><source>Objects tree setup</source><translation>Настройка дерева объектов</translation></message>
    <message><source>Show meter addresses</source><translation>Показать адреса счётчиков</translation></message>
    <message><source>List users</source><translation>Список пользователей</translation></message>
    <message><source>Personal config</source><translation>Персональные настройки</translation></message>
    <message><source>Reload</source><translation>Обновить</translation></message>
    <message><source>Save</source><translation>Сохранить</translation></message>
    <message><source>Add</source><translation>Добавить</translation></message>
    <message><source>Multiply</source><translation>Размножить</translation></message>
    <message><source>Delete</source><translation>Удалить</translation></message>
    <message><source>Make config file to RDCC</source><translation>Создать файл конфигурации для RDCC</translation></message>
    <message><source>Add user</source><translation>Добавить</translation></message>
    <message><source>Del user</source><translation>Удалить</translation></message>
    <message><source>  : List users</source><translation>  : Список пользователей</translation></message>
    <message><source>  : Personal config</source><translation>  : Персональные настройки</translation></message>
    <message><source>ID</source><translation>ID</translation></message>
    <message><source>Login</source><translation>Логин</translation></message>
    <message><source>Password</source><translation>Пароль</translation></message>
    <message><source>Description</source><translation>Описание</translation></message>
    <message><source>Is admin</source><translation>Администратор</translation></message>
    <message><source>Copy to marked</source><translation>Копировать отмеченным</translation></message>
    <message><source>ChangeFirst</source><translation>ChangeFirst</translation></message>
    <message><source>There are unstored changes. Do you want to save it?</source><translation>Есть несохранённые изменения. Сохранить?</translation></message>
</context>
<context>
    <name>TreeEditor</name>
    <message><source>Object not selected</source><translation>Объект не выбран</translation></message>
    <message><source>Object</source><translation>Объект</translation></message>
    <message><source>Name</source><translation>Имя</translation></message>
    <message><source>Description</source><translation>Описание</translation></message>
    <message><source>Value</source><translation>Значение</translation></message>
    <message><source>Type</source><translation>Тип</translation></message>
    <message><source>Visible</source><translation>Видимость</translation></message>
    <message><source>Card of object &apos;%1&apos;. ID: %2</source><translation>Карточка объекта «%1». ID: %2</translation></message>
    <message><source>Multiply</source><translation>Размножить</translation></message>
    <message><source>The number of copies must be a whole number from 1 to 65535.</source><translation>Число копий должно быть целым числом от 1 до 65535.</translation></message>
    <message><source>The object %1 is no longer in the tree: its card was not saved.</source><translation>Объекта %1 больше нет в дереве: его карточка не сохранена.</translation></message>
    <message><source>The file %1 was not written: %2</source><translation>Файл %1 не записан: %2</translation></message>
    <message><source>[name]</source><translation>[name]</translation></message>
    <message><source>[Description]</source><translation>[Описание]</translation></message>
    <message><source>[Value]</source><translation>[Value]</translation></message>
    <message><source>[Type]</source><translation>[Type]</translation></message>
    <message><source>[Visible]</source><translation>[Visible]</translation></message>
    <message><source>Not sent: there is no link to the server. The changes are kept.</source><translation>Не отправлено: нет связи с сервером. Изменения сохранены в редакторе.</translation></message>
    <message><source>Not saved: the server %1 is not running. The changes are kept.</source><translation>Не сохранено: сервер %1 не запущен. Изменения сохранены в редакторе.</translation></message>
    <message><source>Object %1 was changed by someone else while you edit it: your save would be refused. Your edits stay; reload the tree to see what is stored.</source><translation>Объект %1 изменил кто-то другой, пока вы его правите: ваше сохранение будет отклонено. Правки остаются; обновите дерево, чтобы увидеть сохранённое.</translation></message>
    <message><source>The cards were not saved: %1. The tree shows what is stored; make the changes again.</source><translation>Карточки не сохранены: %1. В дереве показано сохранённое; внесите изменения заново.</translation></message>
</context>
<context>
    <name>MultiplyTreeItemDialog</name>
    <message><source>Dialog</source><translation>Диалог</translation></message>
    <message><source>Copy counter:</source><translation>Число копий:</translation></message>
</context>
<context>
    <name>PersonSetupRequests</name>
    <message><source>Save</source><translation>Сохранить</translation></message>
    <message><source>No object is ticked: tick the objects the rights are for, then save. The ticked rights stay.</source><translation>Не отмечен ни один объект: отметьте объекты, к которым относятся права, и сохраните. Отмеченные права остаются.</translation></message>
</context>
<context>
    <name>PersonalConfigBaseE</name>
    <message><source>Select/deselect all</source><translation>Выбрать/снять все</translation></message>
    <message><source>Not sent: there is no link to the server. The changes are kept.</source><translation>Не отправлено: нет связи с сервером. Изменения сохранены в редакторе.</translation></message>
    <message><source>Not saved: the server %1 is not running. The changes are kept.</source><translation>Не сохранено: сервер %1 не запущен. Изменения сохранены в редакторе.</translation></message>
</context>
<context>
    <name>MeterObjectsCheckable</name>
    <message><source>Select/Deselect all</source><translation>Выбрать/снять все</translation></message>
</context>
<context>
    <name>UserListBase</name>
    <message><source>Reload</source><translation>Обновить</translation></message>
    <message><source>Add user</source><translation>Добавить</translation></message>
    <message><source>Del user</source><translation>Удалить</translation></message>
    <message><source>Save</source><translation>Сохранить</translation></message>
    <message><source>Find:</source><translation>Найти:</translation></message>
    <message><source>ID</source><translation>ID</translation></message>
    <message><source>Login</source><translation>Логин</translation></message>
    <message><source>Password</source><translation>Пароль</translation></message>
    <message><source>Description</source><translation>Описание</translation></message>
    <message><source>Email</source><translation>Эл. почта</translation></message>
    <message><source>Mobile phone</source><translation>Мобильный телефон</translation></message>
    <message><source>Is admin</source><translation>Администратор</translation></message>
    <message><source>The user was not saved: %1</source><translation>Пользователь не сохранён: %1</translation></message>
    <message><source>The user has no login: type one before saving.</source><translation>У пользователя нет логина: введите его перед сохранением.</translation></message>
    <message><source>The new user &apos;%1&apos; has no password: type one before saving.</source><translation>У нового пользователя «%1» нет пароля: введите его перед сохранением.</translation></message>
    <message><source>Delete the user &apos;%1&apos;?</source><translation>Удалить пользователя «%1»?</translation></message>
    <message><source>[New user]</source><translation>[Новый пользователь]</translation></message>
    <message><source>[Password]</source><translation>[Пароль]</translation></message>
    <message><source>[Description]</source><translation>[Описание]</translation></message>
    <message><source>[Email]</source><translation>[Эл. почта]</translation></message>
    <message><source>[Mobile phone]</source><translation>[Мобильный телефон]</translation></message>
    <message><source>Not sent: there is no link to the server. The changes are kept.</source><translation>Не отправлено: нет связи с сервером. Изменения сохранены в редакторе.</translation></message>
    <message><source>Not saved: the server %1 is not running. The changes are kept.</source><translation>Не сохранено: сервер %1 не запущен. Изменения сохранены в редакторе.</translation></message>
    <message><source>No answer came to the save of %1: the link to the supervisor was lost. The changes are kept: save them again.</source><translation>Нет ответа на сохранение %1: связь с супервизором прервалась. Изменения сохранены в редакторе: сохраните их снова.</translation></message>
    <message><source>the deletion of &apos;%1&apos;</source><translation>удаление &apos;%1&apos;</translation></message>
</context>
<context>
    <name>SaveNotSent</name>
    <message><source>No answer from the server %1: the link to the supervisor was lost before the save was answered. The changes are kept: save them again.</source><translation>Нет ответа от сервера %1: связь с супервизором прервалась до ответа на сохранение. Изменения сохранены в редакторе: сохраните их снова.</translation></message>
</context>
</TS>
