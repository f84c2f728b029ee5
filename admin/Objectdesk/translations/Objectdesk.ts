<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Objectdesk</name>
    <message><source>Setup cards object</source><translation>Карточки объектов</translation></message>
    <message><source>Setup sensors</source><translation>Датчики</translation></message>
    <message><source>Setup control</source><translation>Команды управления</translation></message>
    <message><source>Setup groups</source><translation>Группы</translation></message>
    <message><source>Personal config</source><translation>Персональные настройки</translation></message>
    <message><source>Template: card</source><translation>Шаблон: карточка</translation></message>
    <message><source>Template: sensors</source><translation>Шаблон: датчики</translation></message>
    <message><source>Template: control</source><translation>Шаблон: команды</translation></message>
    <message><source>List users</source><translation>Пользователи</translation></message>
</context>
<context>
    <name>SetupObjects</name>
    <message><source>Reload</source><translation>Обновить</translation></message>
    <message><source>ID</source><translation>ID</translation></message>
    <message><source>Name</source><translation>Название</translation></message>
    <message><source>Copy template</source><translation>Копирование шаблона</translation></message>
    <message><source>Name new template:</source><translation>Название нового шаблона:</translation></message>
    <message><source>Find:</source><translation>Найти:</translation></message>
    <message><source>by property:</source><translation>по свойству:</translation></message>
    <message><source>Not saved: %1</source><translation>Не сохранено: %1</translation></message>
    <message><source>Not saved: the name must be a text of 1 to %1 characters, not blank</source><translation>Не сохранено: название должно быть текстом от 1 до %1 символов, не из одних пробелов</translation></message>
    <message><source>Not sent: there is no link to the server. The changes are kept.</source><translation>Не отправлено: нет связи с сервером. Изменения сохранены в редакторе.</translation></message>
    <message><source>Object %1 was not saved: %2</source><translation>Объект %1 не сохранён: %2</translation></message>
    <message><source>Template %1 was not saved: %2</source><translation>Шаблон %1 не сохранён: %2</translation></message>
    <message><source>Template %1 was not renamed to "%2": %3. The list shows the stored names; your name stays in its row: edit it to send it again.</source><translation>Шаблон %1 не переименован в «%2»: %3. В списке показаны сохранённые имена; ваше имя осталось в строке: измените его, чтобы отправить снова.</translation></message>
    <message><source>Object %1 was not renamed to "%2": %3. The list shows the stored names; your name stays in its row: edit it to send it again.</source><translation>Объект %1 не переименован в «%2»: %3. В списке показаны сохранённые имена; ваше имя осталось в строке: измените его, чтобы отправить снова.</translation></message>
    <message><source>Object %1 was not created or deleted: %2</source><translation>Объект %1 не создан и не удалён: %2</translation></message>
    <message><source>Not stored; stored as "%1". Edit the name to send it again</source><translation>Не сохранено; сохранено как «%1». Измените имя, чтобы отправить снова</translation></message>
    <message><source>Template %1 was not renamed or deleted: %2</source><translation>Шаблон %1 не переименован и не удалён: %2</translation></message>
    <message><source>Template %1 was changed by someone else while you edit it: your save would be refused. Your edits stay; reload to see the stored rows.</source><translation>Шаблон %1 изменил кто-то другой, пока вы его правите: ваше сохранение будет отклонено. Правки остаются; обновите, чтобы увидеть сохранённое.</translation></message>
    <message><source>Object %1 was changed by someone else while you edit it: your save would be refused. Your edits stay; reload to see the stored rows.</source><translation>Объект %1 изменил кто-то другой, пока вы его правите: ваше сохранение будет отклонено. Правки остаются; обновите, чтобы увидеть сохранённое.</translation></message>
    <message><source>The server did not answer the save of object %1: it may not be stored. Reload it to see what is stored.</source><translation>Сервер не ответил на сохранение объекта %1: оно могло не сохраниться. Обновите объект, чтобы увидеть сохранённое.</translation></message>
    <message><source>Not saved: the server %1 is not running. The changes are kept.</source><translation>Не сохранено: сервер %1 не запущен. Изменения сохранены в редакторе.</translation></message>
    <message><source>AddT</source><translation>Добавить шаблон</translation></message>
    <message><source>DelT</source><translation>Удалить шаблон</translation></message>
    <message><source>CopyT...</source><translation>Копировать шаблон...</translation></message>
    <message><source>[No data]</source><translation>[Нет данных]</translation></message>
    <message><source>Selected properties will be delete. Are you sure?</source><translation>Выбранные свойства будут удалены. Продолжить?</translation></message>
    <message><source>Selected properties will be delete. Are you sure? Press &apos;Retry&apos; for repeating this delete on the some objects.</source><translation>Выбранные свойства будут удалены. Продолжить? Нажмите «Повторить», чтобы удалить их и у других объектов.</translation></message>
    <message><source>Selected properties:
%1
for object(s) with name:
%2
will be delete. Are you sure?</source><translation>Выбранные свойства:
%1
у объектов с названиями:
%2
будут удалены. Продолжить?</translation></message>
</context>
<context>
    <name>PersonSetupRequests</name>
    <message><source>Save</source><translation>Сохранить</translation></message>
    <message><source>No object is ticked: tick the objects the rights are for, then save. The ticked rights stay.</source><translation>Не отмечен ни один объект: отметьте объекты, к которым относятся права, и сохраните. Отмеченные права остаются.</translation></message>
</context>
<context>
    <name>SetupGroups</name>
    <message><source>[No data]</source><translation>[Нет данных]</translation></message>
    <message><source>The group tree was not saved: %1. Your edits stay; reload to see the stored tree.</source><translation>Дерево групп не сохранено: %1. Ваши правки остаются; обновите, чтобы увидеть сохранённое дерево.</translation></message>
</context>
<context>
    <name>ServerDownLine</name>
    <message><source>The server %1 is not running: what is shown may be out of date.</source><translation>Сервер %1 не запущен: показанные данные могут быть устаревшими.</translation></message>
</context>
<context>
    <name>CardValueDelegate</name>
    <message><source>true</source><translation>да</translation></message>
    <message><source>false</source><translation>нет</translation></message>
</context>
<context>
    <name>TreeObjCheckable</name>
    <message><source>Select/Deselect all</source><translation>Выбрать/снять все</translation></message>
</context>
<context>
    <name>DialogAddObject</name>
    <message><source>New object</source><translation>Новый объект</translation></message>
    <message><source>Value</source><translation>Значение</translation></message>
    <message><source>Name</source><translation>Название</translation></message>
    <message><source>Subdivision</source><translation>Подразделение</translation></message>
    <message><source>Modem</source><translation>Модем</translation></message>
    <message><source>Template</source><translation>Шаблон</translation></message>
    <message><source>SQL error</source><translation>Ошибка SQL</translation></message>
    <message><source>Field &apos;Name&apos; and &apos;Modem&apos; must be fill</source><translation>Поля «Название» и «Модем» должны быть заполнены</translation></message>
    <message><source>Combination field &apos;subdivision&apos; and &apos;modem&apos; exists already</source><translation>Сочетание полей «подразделение» и «модем» уже существует</translation></message>
</context>
<context>
    <name>DialogListObjects</name>
    <message><source>List objects</source><translation>Список объектов</translation></message>
</context>
<context>
    <name>QObject</name>
    <message><source>There are unstored changes. Do you want to save it?</source><translation>Есть несохранённые изменения. Сохранить их?</translation></message>
    <message><source>Show system messages</source><translation>Показывать системные сообщения</translation></message>
    <message><source>Frequency, Hz</source><translation>Частота, Гц</translation></message>
    <message><source>Capacity, L</source><translation>Объём, л</translation></message>
    <message><source>  : Setup object card</source><translation>  : Карточки объектов</translation></message>
    <message><source>  : Template - object card</source><translation>  : Шаблон - карточка объекта</translation></message>
    <message><source>  : Setup Sensors</source><translation>  : Датчики</translation></message>
    <message><source>  : Template - sensors</source><translation>  : Шаблон - датчики</translation></message>
    <message><source>  : Setup control</source><translation>  : Команды управления</translation></message>
    <message><source>  : Template - control</source><translation>  : Шаблон - команды</translation></message>
    <message><source>  : Setup Groups</source><translation>  : Группы</translation></message>
    <message><source>  : List users</source><translation>  : Пользователи</translation></message>
    <message><source>  : Personal config</source><translation>  : Персональные настройки</translation></message>
    <message><source>AddByTemplate...</source><translation>Добавить по шаблону...</translation></message>
    <message><source>DelO</source><translation>Удалить объект</translation></message>
    <message><source>Save</source><translation>Сохранить</translation></message>
    <message><source>Reload</source><translation>Обновить</translation></message>
    <message><source>Add property</source><translation>Добавить свойство</translation></message>
    <message><source>Del property</source><translation>Удалить свойство</translation></message>
    <message><source>Duplication property to...</source><translation>Дублировать свойство в...</translation></message>
    <message><source>Add sensor...</source><translation>Добавить датчик...</translation></message>
    <message><source>Del sensor</source><translation>Удалить датчик</translation></message>
    <message><source>Duplication sensor to...</source><translation>Дублировать датчик в...</translation></message>
    <message><source>Add command</source><translation>Добавить команду</translation></message>
    <message><source>Del command</source><translation>Удалить команду</translation></message>
    <message><source>Duplication command to...</source><translation>Дублировать команду в...</translation></message>
    <message><source>Edit Param...</source><translation>Параметры...</translation></message>
    <message><source>Edit Parameters</source><translation>Параметры команды</translation></message>
    <message><source>Cancel</source><translation>Отмена</translation></message>
    <message><source>Up</source><translation>Вверх</translation></message>
    <message><source>Down</source><translation>Вниз</translation></message>
    <message><source>Copy</source><translation>Копировать</translation></message>
    <message><source>Paste</source><translation>Вставить</translation></message>
    <message><source>Add group</source><translation>Добавить группу</translation></message>
    <message><source>Del group</source><translation>Удалить группу</translation></message>
    <message><source>Add subgroup</source><translation>Добавить подгруппу</translation></message>
    <message><source>Insert objects</source><translation>Вставить объекты</translation></message>
    <message><source>Add user</source><translation>Добавить</translation></message>
    <message><source>Del user</source><translation>Удалить</translation></message>
    <message><source>ID</source><translation>ID</translation></message>
    <message><source>Name</source><translation>Название</translation></message>
    <message><source>Description</source><translation>Описание</translation></message>
    <message><source>Value</source><translation>Значение</translation></message>
    <message><source>Type</source><translation>Тип</translation></message>
    <message><source>Visible</source><translation>Видимость</translation></message>
    <message><source>Measure</source><translation>Ед. изм.</translation></message>
    <message><source>N sensor</source><translation>N датчика</translation></message>
    <message><source>Calculate</source><translation>Формула</translation></message>
    <message><source>Quality</source><translation>Качество</translation></message>
    <message><source>Enum</source><translation>Значения</translation></message>
    <message><source>Rate</source><translation>Тарировка</translation></message>
    <message><source>Operation</source><translation>Действие</translation></message>
    <message><source>Execute by</source><translation>Модуль выполнения</translation></message>
    <message><source>Params desc</source><translation>Параметры</translation></message>
    <message><source>Login</source><translation>Логин</translation></message>
    <message><source>Password</source><translation>Пароль</translation></message>
    <message><source>Email</source><translation>Эл. почта</translation></message>
    <message><source>Mobile phone</source><translation>Мобильный телефон</translation></message>
    <message><source>Is admin</source><translation>Администратор</translation></message>
    <message><source>Send to email</source><translation>Отправлять на почту</translation></message>
    <message><source>Send to phone</source><translation>Отправлять на телефон</translation></message>
    <message><source>Open icon</source><translation>Открыть картинку</translation></message>
    <message><source>All Files (*);;Icon Files (*.png)</source><translation>Все файлы (*);;Картинки (*.png)</translation></message>
    <message><source>The file %1 is not a picture that can be read.</source><translation>Файл %1 не является читаемой картинкой.</translation></message>
    <message><source>Sensor, name</source><translation>Датчик, название</translation></message>
    <message><source>Sensor, number</source><translation>Датчик, номер</translation></message>
    <message><source>Sensor, value text</source><translation>Датчик, вариант знач.</translation></message>
    <message><source>Command, name</source><translation>Команда, название</translation></message>
    <message><source>Command, description</source><translation>Команда, описание</translation></message>
    <message><source>Command, action</source><translation>Команда, действие</translation></message>
    <message><source>Command, executing module</source><translation>Команда, модуль вып.</translation></message>
    <message><source>Group, name</source><translation>Группа, название</translation></message>
</context>
<context>
    <name>Dialog</name>
    <message><source>Fuel calibration</source><translation>Тарировка топлива</translation></message>
    <message><source>Load from file</source><translation>Загрузить из файла</translation></message>
    <message><source>Ok</source><translation>Ок</translation></message>
    <message><source>Cancel</source><translation>Отмена</translation></message>
</context>
<context>
    <name>Rate</name>
    <message><source>The table holds %1 rows; a calibration keeps at most %2.</source><translation>В таблице %1 строк; тарировка хранит не более %2.</translation></message>
    <message><source>Row %1, &quot;%2&quot;: enter a whole number from 0 to 65535.</source><translation>Строка %1, «%2»: введите целое число от 0 до 65535.</translation></message>
    <message><source>The file %1 is damaged or incomplete; the table is left as it was.</source><translation>Файл %1 повреждён или неполон; таблица не изменена.</translation></message>
</context>
<context>
    <name>PersonalConfigBase</name>
    <message><source>Reload</source><translation>Обновить</translation></message>
    <message><source>Save</source><translation>Сохранить</translation></message>
    <message><source>Find:</source><translation>Найти:</translation></message>
    <message><source>Login</source><translation>Логин</translation></message>
    <message><source>Description</source><translation>Описание</translation></message>
    <message><source>Send to email</source><translation>Отправлять на почту</translation></message>
    <message><source>Send to phone</source><translation>Отправлять на телефон</translation></message>
    <message><source>Select/deselect all</source><translation>Выбрать/снять все</translation></message>
    <message><source>Repeat setup</source><translation>Повторить настройку</translation></message>
    <message><source>There are some checked users. Do repeat setup to these users?</source><translation>Отмечены другие пользователи. Повторить для них настройку?</translation></message>
    <message><source>Not sent: there is no link to the server. The changes are kept.</source><translation>Не отправлено: нет связи с сервером. Изменения сохранены в редакторе.</translation></message>
    <message><source>Not saved: the server %1 is not running. The changes are kept.</source><translation>Не сохранено: сервер %1 не запущен. Изменения сохранены в редакторе.</translation></message>
</context>
<context>
    <name>SetupObjCard</name>
    <message><source>Color selection</source><translation>Выбор цвета</translation></message>
    <message><source>the name must be a text of 1 to %1 characters, not blank</source><translation>название должно быть текстом от 1 до %1 символов, не из одних пробелов</translation></message>
    <message><source>the card needs exactly one row named &quot;name&quot;</source><translation>в карточке должна быть ровно одна строка «name»</translation></message>
</context>
<context>
    <name>SetupSensors</name>
    <message><source>This type (%1) sensor must be. Do you want delete it?</source><translation>Датчик этого типа (%1) обязателен. Удалить его?</translation></message>
</context>
<context>
    <name>DialogGetObjProps</name>
    <message><source>Example of object property</source><translation>Примеры свойств объекта</translation></message>
</context>
<context>
    <name>DialogGetSensors</name>
    <message><source>Example of sensors</source><translation>Примеры датчиков</translation></message>
</context>
<context>
    <name>DialogGetControls</name>
    <message><source>Enabled commands for control</source><translation>Доступные команды управления</translation></message>
    <message><source>Type of hardware:</source><translation>Тип оборудования:</translation></message>
    <message><source>Name plugin for execute selected commands:</source><translation>Модуль для выполнения выбранных команд:</translation></message>
    <message><source>Commands</source><translation>Команды</translation></message>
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
