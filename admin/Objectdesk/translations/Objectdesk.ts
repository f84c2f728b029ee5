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
</TS>
