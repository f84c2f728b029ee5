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
</context>
</TS>
